#include "settings/settings_dialogs.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/settings_record.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/line_input.h"

namespace kestrova {

bool parameterMenuRebuild = false;

namespace {

constexpr int kPanelLeft = 0, kPanelRight = 19;
constexpr int kEntryLeft = 7, kEntryRight = 71;
constexpr int kYesNoLeft = 59, kYesNoRight = 65;
constexpr int kNoticeTop = 10, kNoticeLeft = 4, kNoticeBottom = 15, kNoticeRight = 75;
constexpr const char* kNoticePrompt = " Press any key to continue ";

int boldAttr() { return settings.boldTextColor & 0xFF; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

WindowId openMenuWindow(int top, int left, int bottom, int right, const char* title,
                        const char* note, int noteColumn) {
  const WindowId window = openWindow(top, left, bottom, right);
  if (window == kNoWindow) return window;
  setWindowTitle(window, title, boldAttr());
  writeFrameNote(window, true, noteColumn, note, boldAttr());
  return window;
}

MenuItem menuItem(int row, int column, const char* text, char hotKey, int helpCategory,
                  std::function<void()> action, bool closeAfter) {
  MenuItem item;
  item.row = row;
  item.column = column;
  item.text = text;
  item.hotKey = hotKey;
  item.helpCategory = helpCategory;
  item.action = std::move(action);
  item.closeAfter = closeAfter;
  return item;
}

WindowId openSettingsPanel(int top, int bottom) {
  const WindowId panel = openWindow(top, kPanelLeft, bottom, kPanelRight);
  if (panel != kNoWindow) setWindowTitle(panel, " Current Settings ", boldAttr());
  return panel;
}

void writePanelValue(WindowId panel, int row, const std::string& text, int attr) {
  if (!windowOpen(panel)) return;
  writeChars(panel, row, 0, ' ', windowColumns(panel));
  const int width = kPanelValueEnd + 1;
  const std::string shown =
      static_cast<int>(text.size()) > width ? text.substr(text.size() - width) : text;
  writeText(panel, row, width - static_cast<int>(shown.size()), shown, attr);
}

int chooseFrom(int top, int left, int bottom, int right, const std::vector<std::string>& items,
               int initial, const PickMove& onMove) {
  const PickWindow where{top,
                         left,
                         bottom,
                         right,
                         Frame::kSingle,
                         settings.menuGraphicsColor,
                         settings.normalTextColor,
                         highlightAttribute()};
  return pickList(where, items, initial, {}, nullptr, onMove);
}

int chooseYesOrNo(int top, int value) {
  const int chosen = chooseFrom(top, kYesNoLeft, top + 3, kYesNoRight, {"Yes", "No"},
                                value != 0 ? 0 : 1);
  return chosen < 0 ? -1 : chosen == 0 ? 1 : 0;
}

bool enterLine(int top, const char* prompt, int maxLength, std::string& text) {
  const WindowId window = openWindow(top, kEntryLeft, top + 2, kEntryRight);
  if (window == kNoWindow) return false;
  writeText(window, 0, 1, prompt);
  std::string line;
  const int accepted = readLine(window, 0, 1 + static_cast<int>(std::strlen(prompt)), maxLength, line);
  closeWindow(window);
  if (accepted != 1 || line.empty()) return false;
  text = line;
  return true;
}

double readDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && isDigit(text[i])) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
  }
  if (!digits) return 0.0;
  // An exponent counts only when a digit follows it: "2e" reads as 2.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && isDigit(text[k])) {
      while (k < text.size() && isDigit(text[k])) ++k;
      i = k;
    }
  }
  const std::string number(text.substr(start, i - start));
  return std::strtod(number.c_str(), nullptr);
}

long long readInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int d = text[i] - '0';
    if (!negative && value > (LLONG_MAX - d) / 10) return LLONG_MAX;
    if (negative && value < (LLONG_MIN + d) / 10) return LLONG_MIN;
    value = negative ? value * 10 - d : value * 10 + d;
  }
  return value;
}

std::string trimBlanks(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

void showNotice(const char* title, const std::string& text) {
  const WindowId window = openWindow(kNoticeTop, kNoticeLeft, kNoticeBottom, kNoticeRight);
  if (window == kNoWindow) return;
  setWindowTitle(window, title, boldAttr());
  const int width = kNoticeRight - kNoticeLeft + 1;
  writeFrameNote(window, true, (width - static_cast<int>(std::strlen(kNoticePrompt))) / 2,
                 kNoticePrompt, boldAttr());
  std::size_t start = 0;
  for (int row = 1; row < windowRows(window) && start <= text.size(); ++row) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    writeCentred(window, row, cellText(text.substr(start, end - start)).c_str());
    start = end + 1;
  }
  flushKeys();
  (void)readKey();
  closeWindow(window);
}

}  // namespace kestrova
