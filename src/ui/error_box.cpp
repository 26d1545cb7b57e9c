#include "ui/error_box.h"

#include <cstring>

#include "core/settings_record.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

ErrorBox theBox;
bool installed = false;

}  // namespace

std::string fitErrorLine(int code, const std::string& text, int width) {
  // The dash before a system's reason is shown as the frame line's glyph,
  // which code page 437 has and an em dash it has not.
  std::string message = text;
  for (size_t at; (at = message.find("\u2014")) != std::string::npos;)
    message.replace(at, 3, "\xC4");
  const size_t room = width < 0 ? 0 : static_cast<size_t>(width);
  if (message.size() <= room) return message;
  // The reason stays whole when there is room for it; the path gives way.
  const size_t reasonAt = message.rfind(" \xC4 ");
  if (reasonAt != std::string::npos && message.size() - reasonAt + 20 < room) {
    const std::string reason = message.substr(reasonAt);
    return fitErrorLine(code, message.substr(0, reasonAt), width - static_cast<int>(reason.size())) +
           reason;
  }
  const char* own = errorEntry(code).message;
  size_t head = std::strlen(own);
  if (message.compare(0, head, own) != 0) head = 0;  // not this code's message: cut it all
  if (head + 3 >= room) return message.substr(0, room);
  // The detail is usually a path: keep a little of its start and most of its
  // end, where the file name stands.
  const std::string detail = message.substr(head);
  const size_t keep = room - head - 3;
  const size_t front = keep / 3;
  const size_t back = keep - front;
  return message.substr(0, head) + detail.substr(0, front) + "..." +
         detail.substr(detail.size() - back);
}

void ErrorBox::presentError(int code, const std::string& message) {
  const int attr = settings.errorTextColor & 0xFF;
  WindowId box = openWindow(7, 1, 13, 78, Frame::kSingle, attr, attr);
  if (box == kNoWindow) return;
  // An error raised while the graphics own the terminal must not wait unseen:
  // the text screen comes back for the box and goes away again after it.
  const bool graphicsShown = textScreenSuspended();
  if (graphicsShown) resumeTextScreen();
  setWindowTitle(box, " Error!!! Bad News!!! Bummer!!! ", attr);
  const bool cursorWas = cursorVisible();
  showCursor(false);
  soundBell();
  writeCentred(box, 1, fitErrorLine(code, message).c_str(), attr);
  writeCentred(box, 3, ">>> Press any key to continue (or F1 for more info) <<<", attr);
  // The help category is already the error's (showError pushed it), so F1
  // in this wait explains the error and the box goes on waiting.
  flushKeys();
  // Any key or any mouse button closes the box; readKey would pass over the
  // middle button, which stands for no key. No input at all (the terminal
  // has gone) closes it too.
  InputEvent event;
  while (readInput(event, -1) && event.kind != InputKind::kKey &&
         event.kind != InputKind::kMousePress) {
  }
  closeWindow(box);
  showCursor(cursorWas);
  if (graphicsShown) suspendTextScreen();
}

void ErrorBox::presentStatus(const char* text) {
  if (text == nullptr || *text == '\0') {
    closeWindow(status_);
    status_ = kNoWindow;
    return;
  }
  if (windowOpen(status_)) {
    raiseWindow(status_);
    clearWindow(status_);
  } else {
    status_ = openWindow(8, 8, 10, 72);
    if (status_ == kNoWindow) return;
    setWindowTitle(status_, " Status ", settings.boldTextColor);
  }
  writeCentred(status_, 0, text, settings.normalTextColor);
  refreshScreen();
}

void installErrorBox() {
  setErrorPresenter(&theBox);
  installed = true;
}

void removeErrorBox() {
  if (!installed) return;
  theBox.presentStatus("");
  setErrorPresenter(nullptr);
  installed = false;
}

}  // namespace kestrova
