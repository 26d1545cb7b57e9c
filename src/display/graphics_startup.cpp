#include "display/graphics_startup.h"

#include <memory>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"

namespace kestrova {

namespace {

constexpr int kErrorNoGraphicsMode = 2;

Framebuffer screen;
std::unique_ptr<Presenter> presenter;

void closeFromMapping() {
  closeGraphics();
}

void markOpen() {
  setGraphicsActive(true);
  setCloseGraphics(closeFromMapping);
}

}  // namespace

int startGraphics() {
  closeGraphics();
  screen.open(modeForScreenType(settings.screenType));
  presenter = openPresenter(screen);
  if (presenter == nullptr) {
    screen.close();
    showError(kErrorNoGraphicsMode);
    return 0;
  }
  markOpen();
  return 1;
}

void startOffscreenGraphics(int width, int height) {
  closeGraphics();
  const GraphicsMode mode = modeForScreenType(settings.screenType);
  if (width > 0 && height > 0) {
    screen.open(mode, width, height);
  } else {
    screen.open(mode);
  }
  markOpen();
}

void clearView() {
  const int c = graphicsBackgroundColour();
  if (c == 0) {
    screen.clearDevice();
    return;
  }
  screen.setFillColor(c);
  screen.bar(0, 0, screen.maxX(), screen.maxY());
}

void closeGraphics() {
  setGraphicsActive(false);
  if (presenter != nullptr) {
    presenter->close();
    presenter.reset();
  }
  screen.close();
}

Framebuffer& graphicsScreen() {
  return screen;
}

Presenter* graphicsPresenter() {
  return presenter.get();
}

}  // namespace kestrova
