#include "translate/output_options.h"

#include <cstdio>
#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/line_input.h"
#include "platform/textwin/text_window.h"
#include "ui/dialogs.h"

namespace kestrova {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One "%ld" conversion at `pos`: blanks, an optional sign, digits. A value
// beyond 32 bits does not parse, so it cannot wrap into a different corner.
bool scanNumber(std::string_view text, std::size_t& pos, int32_t& value) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t magnitude = 0;
  bool tooLarge = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!tooLarge) magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{1} << 31) tooLarge = true;
  }
  int64_t signedValue = negative ? -magnitude : magnitude;
  pos = i;
  if (tooLarge || signedValue > INT32_MAX || signedValue < INT32_MIN) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

// The prompt of a plotting-range point and, after it, a line of input; an
// empty line (or Esc) keeps the shown values.
void askRangePoint(WindowId window, int row, const char* which, int32_t& x, int32_t& y) {
  setHelpCategory(kRangeHelpCategory);
  char prompt[128];
  std::snprintf(prompt, sizeof prompt, "Enter %s point of plotting range [%ld,%ld]: ", which,
                static_cast<long>(x), static_cast<long>(y));
  writeText(window, row, 1, prompt);
  std::string line;
  const int column = 1 + static_cast<int>(std::string_view(prompt).size());
  if (readLine(window, row, column, kRangeInputLength, line) == 1 && !line.empty())
    scanPointPair(line, x, y);
}

}  // namespace

int scanPointPair(std::string_view text, int32_t& x, int32_t& y) {
  std::size_t pos = 0;
  int32_t value = 0;
  if (!scanNumber(text, pos, value)) return 0;
  x = value;
  if (pos >= text.size() || text[pos] != ',') return 1;
  ++pos;
  if (!scanNumber(text, pos, value)) return 1;
  y = value;
  return 2;
}

void askOutputOptions(FitSettings& fit) {
  pushHelpCategory(kFitHelpCategory);
  const WindowId window = openWindow(5, 5, 15, 75);
  if (window == kNoWindow) {
    popHelpCategory();
    return;
  }
  setWindowTitle(window, " Output Options ", settings.boldTextColor);
  showCursor(true);

  writeText(window, 1, 1, "Scale plot to fill drawing [Y/N]? ");
  fit.enabled = askYesOrNo();
  if (fit.enabled) {
    setHelpCategory(kModifyHelpCategory);
    writeText(window, 3, 1, "Do you wish to modify plotter parameters [Y/N]? ");
    if (askYesOrNo()) {
      setHelpCategory(kRotateHelpCategory);
      writeText(window, 5, 1, "Are plots to be rotated 90 degrees [Y/N]? ");
      fit.rotate = askYesOrNo();
      askRangePoint(window, 7, "low", fit.range.lowX, fit.range.lowY);
      askRangePoint(window, 8, "high", fit.range.highX, fit.range.highY);
    }
  }

  closeWindow(window);
  showCursor(false);
  popHelpCategory();
}

}  // namespace kestrova
