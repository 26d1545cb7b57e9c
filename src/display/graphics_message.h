// A message box on the graphics screen: an error the viewer can go on after
// ("Maximum Zoom Exceeded.") shown over the picture in the same window, not
// on the text screen, and gone again after a key.
#pragma once

#include <string>

#include "core/error_report.h"

namespace kestrova {

// Draws the box with `message` over the graphics screen, waits for a key or
// a mouse button, and puts the picture back as it was.
void showGraphicsMessage(const std::string& message);

// While it lives, errors the viewer answers itself (code `code`) are noted
// instead of shown; every other error goes where it went before.
class HeldError final : public ErrorPresenter {
 public:
  explicit HeldError(int code);
  ~HeldError() override;
  HeldError(const HeldError&) = delete;
  HeldError& operator=(const HeldError&) = delete;

  // True (once) when the error came; its message.
  bool take(std::string& message);
  // The error held, if any, shown where errors went before after all.
  void showHeld();

  void presentError(int code, const std::string& message) override;
  void presentStatus(const char* text) override;

 private:
  int code_;
  ErrorPresenter& next_;
  ErrorPresenter* installed_;
  bool held_ = false;
  std::string message_;
};

}  // namespace kestrova
