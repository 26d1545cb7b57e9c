#include "platform/graphics/presenter.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "platform/graphics/headless_presenter.h"
#include "platform/graphics/terminal_presenter.h"
#include "platform/graphics/window_presenter.h"
#include "platform/system/break_handler.h"
#include "platform/system/tick_clock.h"
#include "platform/textwin/key_reader.h"

namespace kestrova {

namespace {

int buttonIndex(MouseButton button) {
  switch (button) {
    case MouseButton::kLeft: return 0;
    case MouseButton::kRight: return 1;
    case MouseButton::kMiddle: return 2;
  }
  return 0;
}

}  // namespace

const char* presenterName(PresenterKind kind) {
  switch (kind) {
    case PresenterKind::kWindow: return "window";
    case PresenterKind::kTerminal: return "terminal";
    case PresenterKind::kHeadless: return "headless";
  }
  return "";
}

void Presenter::present() {
  show(fb_);
  shownChanges_ = fb_.changes();
  repaintNeeded_ = false;
  lastShownMs_ = monotonicMilliseconds();
}

void Presenter::presentSoon() {
  if (!repaintNeeded_ && fb_.changes() == shownChanges_) return;
  if (!repaintNeeded_ && monotonicMilliseconds() - lastShownMs_ < kPresentIntervalMs) return;
  present();
}

void Presenter::apply(const GraphicsEvent& event) {
  switch (event.kind) {
    case GraphicsEvent::kKey:
      // Ctrl-C reaches a window as a key, not as a signal: it breaks all the same.
      if (event.key == 3) breakNow();
      keys_.push_back(event.key);
      break;
    case GraphicsEvent::kMove:
      mouse_ = {event.x, event.y};
      break;
    case GraphicsEvent::kPress:
      mouse_ = {event.x, event.y};
      ++presses_[buttonIndex(event.button)];
      pressedAt_[buttonIndex(event.button)] = mouse_;
      down_[buttonIndex(event.button)] = true;
      break;
    case GraphicsEvent::kRelease:
      mouse_ = {event.x, event.y};
      ++releases_[buttonIndex(event.button)];
      releasedAt_[buttonIndex(event.button)] = mouse_;
      down_[buttonIndex(event.button)] = false;
      break;
    case GraphicsEvent::kWheel:
      mouse_ = {event.x, event.y};
      wheel_ += event.wheel;
      wheelAt_ = mouse_;
      break;
    case GraphicsEvent::kNone:
      break;
  }
}

bool Presenter::pump(int timeoutMs) {
  if (timeoutMs != 0) {
    // Whatever was drawn is on the screen before anybody waits for it.
    if (repaintNeeded_ || fb_.changes() != shownChanges_) present();
  }
  GraphicsEvent event;
  const int64_t deadline = timeoutMs > 0 ? monotonicMilliseconds() + timeoutMs : 0;
  for (;;) {
    int wait = timeoutMs;
    if (timeoutMs > 0) {
      const int64_t left = deadline - monotonicMilliseconds();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    if (!nextEvent(event, wait)) {
      if (repaintNeeded_) present();
      return false;
    }
    if (repaintNeeded_) present();
    if (event.kind == GraphicsEvent::kNone) {
      if (timeoutMs > 0 && monotonicMilliseconds() >= deadline) return false;
      continue;  // a repaint or a resize: keep waiting
    }
    apply(event);
    return true;
  }
}

bool Presenter::keyWaiting() {
  if (!keys_.empty()) return true;
  // A drawing asks after every command, hundreds of thousands of times a
  // second; the terminal or the window is asked at most every few
  // milliseconds (the clock itself only every so many calls).
  if (!pollsAreCheap()) {
    if (++pollCalls_ % 128 != 1) return false;
    const int64_t now = monotonicMilliseconds();
    if (now - lastLookMs_ < kLookIntervalMs) return false;
    lastLookMs_ = now;
  }
  presentSoon();
  while (keys_.empty() && pump(0)) {
  }
  return !keys_.empty();
}

int Presenter::pollKeyNow() {
  if (keys_.empty()) {
    presentSoon();
    while (keys_.empty() && pump(0)) {
    }
  }
  if (keys_.empty()) return 0;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

int Presenter::pollKey() {
  if (!keyWaiting()) return 0;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

int Presenter::waitKey(int timeoutMs) {
  if (timeoutMs == 0) return pollKey();
  const int64_t deadline = timeoutMs > 0 ? monotonicMilliseconds() + timeoutMs : 0;
  while (keys_.empty()) {
    int wait = -1;
    if (timeoutMs > 0) {
      const int64_t left = deadline - monotonicMilliseconds();
      if (left <= 0) return 0;
      wait = static_cast<int>(left);
    }
    if (!pump(wait) && timeoutMs < 0) return kKeyEnter;  // the screen is gone
  }
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

int Presenter::readKey() { return waitKey(-1); }

void Presenter::flushKeys() {
  while (pump(0)) {
  }
  keys_.clear();
  for (int& n : presses_) n = 0;
  for (int& n : releases_) n = 0;
  wheel_ = 0;
}

bool Presenter::waitInput(int timeoutMs) {
  if (!keys_.empty()) return true;
  return pump(timeoutMs);
}

Point Presenter::mousePosition() {
  while (pump(0)) {
  }
  return mouse_;
}

void Presenter::setMousePosition(int x, int y) {
  x = x < 0 ? 0 : (x > fb_.maxX() ? fb_.maxX() : x);
  y = y < 0 ? 0 : (y > fb_.maxY() ? fb_.maxY() : y);
  mouse_ = {x, y};
  moveCursor(x, y);
}

int Presenter::pressCount(MouseButton button) {
  presentSoon();
  while (pump(0)) {
  }
  const int i = buttonIndex(button);
  const int n = presses_[i];
  presses_[i] = 0;
  return n;
}

int Presenter::releaseCount(MouseButton button) {
  presentSoon();
  while (pump(0)) {
  }
  const int i = buttonIndex(button);
  const int n = releases_[i];
  releases_[i] = 0;
  return n;
}

Point Presenter::pressPosition(MouseButton button) const { return pressedAt_[buttonIndex(button)]; }
Point Presenter::releasePosition(MouseButton button) const { return releasedAt_[buttonIndex(button)]; }

bool Presenter::buttonDown(MouseButton button) {
  while (pump(0)) {
  }
  return down_[buttonIndex(button)];
}

int Presenter::wheelSteps(Point& at) {
  presentSoon();
  while (pump(0)) {
  }
  const int n = wheel_;
  wheel_ = 0;
  at = wheelAt_;
  return n;
}

void Presenter::showMouseCursor(bool visible) {
  cursorShown_ = visible;
  setCursorVisible(visible);
}

std::unique_ptr<Presenter> openPresenter(PresenterKind kind, Framebuffer& framebuffer) {
  if (!framebuffer.isOpen()) return nullptr;
  switch (kind) {
    case PresenterKind::kWindow: return openWindowPresenter(framebuffer);
    case PresenterKind::kTerminal: return openTerminalPresenter(framebuffer, TerminalImages::kAsReported);
    case PresenterKind::kHeadless: return openHeadlessPresenter(framebuffer);
  }
  return nullptr;
}

std::unique_ptr<Presenter> openPresenter(Framebuffer& framebuffer) {
  if (!framebuffer.isOpen()) return nullptr;
  const char* want = std::getenv("KESTROVA_GRAPHICS");
  if (want != nullptr && *want != '\0') {
    for (PresenterKind kind :
         {PresenterKind::kWindow, PresenterKind::kTerminal, PresenterKind::kHeadless})
      if (std::strcmp(want, presenterName(kind)) == 0) return openPresenter(kind, framebuffer);
    return nullptr;
  }
  if (terminalShowsPixels())
    if (auto p = openTerminalPresenter(framebuffer, TerminalImages::kAsReported)) return p;
  // A display only named, whose server is gone, does not answer: the
  // terminal is used then.
  if (auto p = openWindowPresenter(framebuffer)) return p;
  return openTerminalPresenter(framebuffer, TerminalImages::kSymbols);
}

}  // namespace kestrova
