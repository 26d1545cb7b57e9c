#include "platform/textwin/key_reader.h"

#include <deque>

#include "platform/system/break_handler.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

std::deque<InputEvent> pending;  // looked at by peekKey, not read yet
HelpHook helpHook = nullptr;
bool inHelp = false;
bool mouseOn = true;

// The next event from the look-ahead or the backend; mouse events are
// dropped while the mouse is off.
bool fetch(InputEvent& event, int timeoutMs) {
  for (;;) {
    if (!pending.empty()) {
      event = pending.front();
      pending.pop_front();
    } else if (!screenBackend().nextEvent(event, timeoutMs)) {
      return false;
    }
    if (event.kind == InputKind::kKey) {
      // cbreak keeps Ctrl-C a signal; a 3 that still arrives as a key (a
      // terminal in raw mode, a script) must break all the same.
      if (event.key == 3) breakNow();
      return true;
    }
    if (event.kind == InputKind::kNone) continue;
    if (mouseOn) return true;
  }
}

// The key a mouse event stands for in a plain key wait; 0 for none.
int keyOf(const InputEvent& event) {
  if (event.kind == InputKind::kKey) return event.key;
  if (event.kind != InputKind::kMousePress) return 0;
  if (event.button == MouseButton::kLeft) return kKeyEnter;
  if (event.button == MouseButton::kRight) return kKeyEsc;
  return 0;
}

}  // namespace

int altKey(char c) {
  // Scan codes of the letters a..z on the PC keyboard.
  static constexpr int kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return -kAltLetter[c - 'a'];
  if (c >= 'A' && c <= 'Z') return -kAltLetter[c - 'A'];
  if (c >= '1' && c <= '9') return -(120 + (c - '1'));
  if (c == '0') return -129;
  return 0;
}

void resetKeyReader() {
  pending.clear();
  inHelp = false;
  mouseOn = true;
}

bool readInput(InputEvent& event, int timeoutMs) {
  refreshScreen();
  for (;;) {
    if (!fetch(event, timeoutMs)) return false;
    if (event.kind == InputKind::kKey && event.key == kKeyF1 && helpHook != nullptr && !inHelp) {
      inHelp = true;
      helpHook();
      inHelp = false;
      refreshScreen();
      continue;
    }
    return true;
  }
}

int readKey() {
  for (;;) {
    InputEvent event;
    // A wait without limit ends empty only when the terminal is gone: answer
    // Esc, which backs every dialog out, rather than spin.
    if (!readInput(event, -1)) return kKeyEsc;
    if (int key = keyOf(event)) return key;
  }
}

int peekKey() {
  refreshScreenSoon();
  InputEvent event;
  while (fetch(event, 0)) {
    if (int key = keyOf(event)) {
      pending.push_front(event);
      return key;
    }
  }
  return 0;
}

bool keyWaiting() { return peekKey() != 0; }

int pollKey() {
  refreshScreenSoon();
  InputEvent event;
  while (fetch(event, 0))
    if (int key = keyOf(event)) return key;
  return 0;
}

void flushKeys() {
  pending.clear();
  screenBackend().discardInput();
}

HelpHook setHelpHook(HelpHook hook) {
  HelpHook old = helpHook;
  helpHook = hook;
  return old;
}

void setMouseEnabled(bool enabled) {
  mouseOn = enabled;
  if (!enabled) {
    std::deque<InputEvent> keys;
    for (const InputEvent& e : pending)
      if (e.kind == InputKind::kKey) keys.push_back(e);
    pending.swap(keys);
  }
}

bool mouseEnabled() { return mouseOn; }

}  // namespace kestrova
