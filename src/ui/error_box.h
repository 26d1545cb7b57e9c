// The error box and the status window drawn in text windows: the presenter of
// showError and showStatus when a terminal shows the screen. Without one the
// default presenter of error_report.h writes errors to standard error.
#pragma once

#include <string>

#include "core/error_report.h"
#include "platform/textwin/text_window.h"

namespace kestrova {

// The inner width of the error box: the longest message line it shows.
constexpr int kErrorLineWidth = 76;

// The message line of the box: `message` as it is when it fits in `width`,
// else with the detail (what follows the code's own message) cut in its middle
// with "..." so that its start and end, the file name's, stay in view. A
// system's reason after " \u2014 " stays whole, its dash shown as the frame
// line's glyph (code page 437 has no em dash).
std::string fitErrorLine(int code, const std::string& message, int width = kErrorLineWidth);

struct ErrorBox : ErrorPresenter {
  // Rows 7..13, columns 1..78 in errorTextColor with its title, the bell, the
  // message and the prompt; keys typed ahead are discarded, then one key (F1
  // opens help and the box goes on waiting) closes it. While the text
  // screen is suspended for graphics it is shown for the box and suspended
  // again afterwards, so the graphics must then be drawn afresh.
  void presentError(int code, const std::string& message) override;
  // Opens (or brings forward) the status window, rows 8..10, columns 8..72,
  // with the text centred; an empty text closes it.
  void presentStatus(const char* text) override;
  WindowId statusWindow() const { return status_; }

 private:
  WindowId status_ = kNoWindow;
};

// Installs the one ErrorBox as the error presenter; removeErrorBox puts the
// default one back (and closes the status window).
void installErrorBox();
void removeErrorBox();

}  // namespace kestrova
