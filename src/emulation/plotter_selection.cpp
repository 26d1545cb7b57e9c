#include "emulation/plotter_selection.h"

#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "emulation/emulation_file.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/line_input.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "settings/save_defaults.h"
#include "ui/dialogs.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kInvalidPlotterError = 5;
constexpr int kModelHelp = 35, kLanguageHelp = 36, kSizeHelp = 37, kRotationHelp = 38;
constexpr int kRangeHelp = 39, kScalingHelp = 40, kSaveDefinitionHelp = 41;
constexpr int kPointLength = 40;

PanelRedraw panelRedraw = nullptr;

void redrawPanel() {
  if (panelRedraw != nullptr) panelRedraw();
}

void padTo(std::string& text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
}

template <std::size_t N>
std::string textOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

bool isBlankText(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// The dialog's window and what it asks.
class DefinitionDialog {
 public:
  explicit DefinitionDialog(WindowId window) : window_(window) {}

  // A line answer after the prompt; false for Esc.
  bool askLine(int row, const char* prompt, int help, int maxLength, std::string& answer) {
    setHelpCategory(help);
    writeText(window_, row, 1, prompt);
    answer.clear();
    return readLine(window_, row, 1 + static_cast<int>(std::strlen(prompt)), maxLength, answer) == 1;
  }

  // One of the letters of `keys` in either case, echoed in upper case; other
  // keys sound the bell. 0 for Esc, or with nobody to answer.
  char askKey(int row, const char* prompt, int help, const char* keys) {
    setHelpCategory(help);
    writeText(window_, row, 1, prompt);
    for (;;) {
      if (!screenShown() && peekKey() == 0) return 0;
      const int key = readKey();
      if (key == kKeyEsc) return 0;
      const int upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
      if (upper > 0 && upper < 128 && std::strchr(keys, upper) != nullptr) {
        const char echo[2] = {static_cast<char>(upper), '\0'};
        writeAtCursor(window_, echo);
        return static_cast<char>(upper);
      }
      soundBell();
    }
  }

  bool askYes(int row, const char* prompt, int help) {
    setHelpCategory(help);
    writeText(window_, row, 1, prompt);
    return askYesOrNo();
  }

 private:
  WindowId window_;
};

// "X,Y" as typed; a number not given is 0. (The record's fields are packed,
// so they are only ever assigned, never bound to a reference.)
struct Point {
  int32_t x = 0, y = 0;
};
Point readPoint(const std::string& text) {
  Point p;
  readCoordinatePair(text, p.x, p.y);
  return p;
}

// Shows why the definition is refused; the dialog then ends.
bool refuse(const char* reason) {
  showError(kInvalidPlotterError, reason);
  return false;
}

// One "[X,Y]" question of the dialog; false when the dialog ends there (Esc,
// or a blank answer where `blankReason` says why it is refused).
bool askPoint(DefinitionDialog& dialog, int row, const char* prompt, int help,
              const char* blankReason, std::string& answer, Point& point) {
  if (!dialog.askLine(row, prompt, help, kPointLength, answer)) return false;
  if (blankReason != nullptr && isBlankText(answer)) return refuse(blankReason);
  point = readPoint(answer);
  return true;
}

bool fillDefinition(WindowId window, PlotterDefinition& d) {
  DefinitionDialog dialog(window);
  std::string answer;
  if (!dialog.askLine(1, "Enter plotter model: ", kModelHelp, kModelLength, answer)) return false;
  if (answer.empty()) return refuse("Plotter name blank");
  if (answer.find(' ') != std::string::npos) return refuse("Plotter name contains a space");
  // The emulation file takes a line starting with "!" for a comment: the
  // plotter saved so would be lost at the next loading.
  if (answer[0] == '!') return refuse("Plotter name starts with !");
  std::memcpy(d.model, answer.c_str(), answer.size() + 1);

  const char language =
      dialog.askKey(3, "Does plotter use HPGL, DM/PL or SPGL (H/D/S)? ", kLanguageHelp, "HDS");
  if (language == 0) return false;
  d.interfaceLetter[0] = language;
  d.interfaceLetter[1] = '\0';

  if (!dialog.askLine(5, "Enter size code: ", kSizeHelp, kSizeLength, answer)) return false;
  if (answer.empty()) return refuse("Size code blank");
  // The file's fields are separated by blanks: "A 4" would be read back as
  // size "A" and rotation 4, and the line refused.
  if (answer.find(' ') != std::string::npos) return refuse("Size code contains a space");
  std::memcpy(d.paperSize, answer.c_str(), answer.size() + 1);

  d.rotation = dialog.askYes(7, "Are plots to be rotated 90 degrees [Y/N]? ", kRotationHelp) ? 1 : 0;

  Point low, high, p1, p2;
  if (!askPoint(dialog, 9, "Enter low point of plotting range [X,Y]: ", kRangeHelp,
                "Low range not entered", answer, low) ||
      !askPoint(dialog, 10, "Enter high point of plotting range [X,Y]: ", kRangeHelp,
                "High range not entered", answer, high) ||
      !askPoint(dialog, 12, "Enter default scaling point P1 [X,Y]: ", kScalingHelp, nullptr,
                answer, p1) ||
      !askPoint(dialog, 13, "Enter default scaling point P2 [X,Y]: ", kScalingHelp, nullptr,
                answer, p2))
    return false;
  d.lowX = low.x;
  d.lowY = low.y;
  d.highX = high.x;
  d.highY = high.y;
  d.p1X = p1.x;
  d.p1Y = p1.y;
  d.p2X = p2.x;
  d.p2Y = p2.y;

  if (d.lowX == d.highX && d.lowY == d.highY) return refuse("Range points identical");
  const bool scaling = d.p1X != 0 || d.p1Y != 0 || d.p2X != 0 || d.p2Y != 0;
  if (scaling && d.p1X == d.p2X && d.p1Y == d.p2Y) return refuse("Scaling points identical");
  // A DM/PL plotter's scaling points are its range, as the emulation file
  // reads them: the definition selected now is the one read back later.
  if (d.interfaceLetter[0] == 'D') {
    d.p1X = d.lowX;
    d.p1Y = d.lowY;
    d.p2X = d.highX;
    d.p2Y = d.highY;
  }

  if (dialog.askYes(15, "Save definition in emulation file [Y/N]? ", kSaveDefinitionHelp))
    appendEmulation(emulationFileForAdding(), d);
  return true;
}

// The choice is made: the panel shows it, then the offer to save.
void choose(const PlotterDefinition& definition) {
  selectPlotterKeepingSettings(definition);
  redrawPanel();
  offerToSave();
}

}  // namespace

std::string plotterRowText(const PlotterDefinition& d) {
  std::string row = " " + textOf(d.model);
  padTo(row, 23);
  row += textOf(d.paperSize);
  padTo(row, 29);
  row += d.rotation == 1 ? "  Yes     " : "  No      ";
  const char letter = d.interfaceLetter[0];
  row += letter == 'H' ? "HPGL" : letter == 'D' ? "DM/PL" : letter == 'S' ? "SPGL" : "";
  padTo(row, kPlotterRowWidth);
  return row;
}

bool newPlotterDefinition(PlotterDefinition& definition) {
  definition = PlotterDefinition{};
  const WindowId window = openWindow(5, 10, 23, 70);
  if (window == kNoWindow) return false;
  setWindowTitle(window, " New Plotter Definition ", settings.boldTextColor);
  pushHelpCategory(kModelHelp);
  showCursor(true);
  const bool done = fillDefinition(window, definition);
  popHelpCategory();
  closeWindow(window);
  showCursor(false);
  return done;
}

void setPlotterPanelRedraw(PanelRedraw redraw) { panelRedraw = redraw; }

void selectPlotter() {
  showStatus("Hang on, Loading emulation file...");
  EmulationList list;
  const int count = loadEmulations(emulationFilePath(), list);
  pushHelpCategory(kPlotterSelectionHelpCategory);
  showStatus("");
  if (count == 0) {
    redrawPanel();
    offerToSave();
    popHelpCategory();
    return;
  }

  std::vector<std::string> rows;
  rows.reserve(list.definitions.size() + 1);
  for (const PlotterDefinition& d : list.definitions) rows.push_back(plotterRowText(d));
  rows.push_back(kEnterNewPlotter);
  const PickWindow where{3,  14, 24, 66, Frame::kSingle, settings.menuGraphicsColor,
                         settings.normalTextColor, highlightAttribute()};
  const PickDecoration decorate = [](WindowId window) {
    setWindowTitle(window, "     Model           Size Rotation Interface ", settings.boldTextColor);
    writeFrameNote(window, true, 2, " ESC Aborts ", settings.boldTextColor);
  };
  const int chosen = pickList(where, rows, list.current, decorate);
  if (chosen >= 0 && chosen < count) {
    choose(list.definitions[static_cast<std::size_t>(chosen)]);
  } else if (chosen == count) {
    PlotterDefinition fresh;
    if (newPlotterDefinition(fresh)) choose(fresh);
  }
  popHelpCategory();
}

}  // namespace kestrova
