#include "platform/textwin/line_input.h"

#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int readLine(WindowId window, int row, int column, int maxLength, std::string& text,
             unsigned flags, int attr) {
  if (!windowOpen(window) || row < 0 || row >= windowRows(window) || column < 0 ||
      column >= windowColumns(window))
    return 0;
  if (maxLength < 0) maxLength = 0;
  const bool upperCase = (flags & kInputUpperCase) != 0;
  const int fieldAttr = attr < 0 ? windowTextAttr(window) : attr;
  int width = windowColumns(window) - column;
  if (width > maxLength + 1) width = maxLength + 1;

  // The initial text is left as it is: on this system a stored path's case
  // is part of its name.
  std::string line = text.substr(0, static_cast<size_t>(maxLength));
  int pos = static_cast<int>(line.size());
  int offset = 0;  // first character shown in the field

  const bool cursorWas = cursorVisible();
  showCursor(true);
  int result = -1;
  while (result < 0) {
    if (pos < offset) offset = pos;
    if (pos - offset >= width) offset = pos - width + 1;
    for (int i = 0; i < width; ++i) {
      size_t at = static_cast<size_t>(offset + i);
      uint8_t ch = at < line.size() ? static_cast<uint8_t>(line[at]) : ' ';
      writeChars(window, row, column + i, ch, 1, fieldAttr);
    }
    setWindowCursor(window, row, column + pos - offset);

    const int key = readKey();
    const int length = static_cast<int>(line.size());
    switch (key) {
      case kKeyEnter:
        text = line;
        result = 1;
        break;
      case kKeyEsc:
        result = 0;
        break;
      case kKeyBackspace:
      case 127:
        if (pos > 0) line.erase(static_cast<size_t>(--pos), 1);
        break;
      case kKeyDel:
        if (pos < length) line.erase(static_cast<size_t>(pos), 1);
        break;
      case kKeyLeft:
        if (pos > 0) --pos;
        break;
      case kKeyRight:
        if (pos < length) ++pos;
        break;
      case kKeyHome:
        pos = 0;
        break;
      case kKeyEnd:
        pos = length;
        break;
      default:
        if (key >= 32 && key <= 126) {
          if (length < maxLength) {
            char c = static_cast<char>(key);
            line.insert(static_cast<size_t>(pos++), 1, upperCase ? upper(c) : c);
          } else {
            soundBell();
          }
        }
        break;
    }
  }
  showCursor(cursorWas);
  return result;
}

}  // namespace kestrova
