#include "settings/parameter_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/dxf_units.h"
#include "core/settings_record.h"
#include "platform/system/program_location.h"
#include "platform/textwin/line_input.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_window.h"
#include "settings/colour_menu.h"
#include "settings/communications_menu.h"
#include "settings/save_defaults.h"
#include "settings/settings_dialogs.h"
#include "settings/printer_selection.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kMenuTop = 3, kMenuLeft = 20, kMenuBottom = 22, kMenuRight = 58;
constexpr int kItemColumn = 3, kBarWidth = 31;
constexpr int kNoteColumn = 12;

// Rows of the items (the panel shows each value on the same row).
enum Row {
  kScreenTypeRow,
  kScreenAspectRow,
  kPrinterPortRow,
  kOrientationRow,
  kPrinterAspectRow,
  kExtensionRow,
  kBeepRow,
  kLogRow,
  kBinaryDxfRow,
  kDxfScaleRow,
  kHeaderRow,
  kTrailerRow,
  kDeleteRow,
  kFatLinesRow,
  kContinuousRow,
  kColoursRow,
  kPrinterRow,
  kCommunicationsRow,
  kRowCount
};

constexpr int kFileNameHelp = 104;
constexpr int kFileNameLength = static_cast<int>(kPathSize) - 1;
constexpr int kNumberLength = 40;
constexpr int kExtensionLength = 4;
constexpr int kPrinterNameShown = 17;

WindowId panel = kNoWindow;

const char* const kScreenTypes[] = {"  Auto Detect", " IBM 8514 Low", "IBM 8514 High"};
// 7 hands the screen dump to the system's print spooler.
const char* const kPrinterPorts[] = {"LPT1:", "LPT2:", "COM1:", "COM2:",
                                     "COM3:", "COM4:", " File", "Spooler"};

std::string fixedForm(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  // A value too wide for the panel is shown in the short form rather than cut.
  if (std::strlen(text) > kPanelValueEnd + 1) std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string yesOrNo(int value) { return value == 1 ? "Yes" : value == 0 ? " No" : ""; }

std::string communicationsSummary() {
  std::string s = std::to_string(settings.baudRate) + "-";
  switch (settings.parity) {
    case 0: s += "N-"; break;
    case 1: s += "O-"; break;
    case 3: s += "E-"; break;
    default: break;
  }
  return s + std::to_string(settings.dataBits) + "-" + std::to_string(settings.stopBits);
}

std::string printerName() {
  const char* name = settings.printer.name;
  std::string s(name, strnlen(name, sizeof settings.printer.name));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return cellText(s.substr(0, kPrinterNameShown));
}

// Row 15: sixteen blocks, the seven text colours and then the graphics
// background and pens 1 to 8, each in its own colour.
void drawColourBlocks() {
  const int16_t textColours[] = {settings.normalTextColor,     settings.menuGraphicsColor,
                                 settings.boldTextColor,       settings.errorTextColor,
                                 settings.highlightForeground, settings.highlightBackground,
                                 settings.unselectableColor};
  writeChars(panel, kColoursRow, 0, ' ', windowColumns(panel));
  int column = 1;
  for (int16_t value : textColours) writeChars(panel, kColoursRow, column++, 219, 1, value & 0x0F);
  const int16_t indexes[] = {settings.graphicsBackground, settings.penColor[1],
                             settings.penColor[2],        settings.penColor[3],
                             settings.penColor[4],        settings.penColor[5],
                             settings.penColor[6],        settings.penColor[7],
                             settings.penColor[8]};
  for (int16_t index : indexes) {
    const int value = colourValueOfIndex(index);
    // An index outside the list has no colour: its place stays blank.
    if (value >= 0) writeChars(panel, kColoursRow, column, 219, 1, value);
    ++column;
  }
}

void storeText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// One item's dialog: its help category current while it is open; true when it
// stored a value other than the one that stood there.
void runItem(int helpCategory, const std::function<bool()>& dialog) {
  pushHelpCategory(helpCategory);
  const bool changed = dialog();
  popHelpCategory();
  if (changed) changesMade = true;
  drawParameterPanel();
}

// A choice list whose entries store `values`; the bar starts on the entry of
// the current value, else on `fallback`.
template <typename T>
bool chooseValue(RecordField<T> field, int top, int left, int bottom, int right,
                 const std::vector<std::string>& names, const std::vector<int>& values) {
  int initial = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == field.get()) initial = static_cast<int>(i);
  const int chosen = chooseFrom(top, left, bottom, right, names, initial);
  if (chosen < 0 || values[static_cast<std::size_t>(chosen)] == field.get()) return false;
  field.set(static_cast<T>(values[static_cast<std::size_t>(chosen)]));
  return true;
}

bool chooseYesNo(uint8_t& field, int top) {
  const int chosen = chooseYesOrNo(top, field);
  if (chosen < 0 || chosen == field) return false;
  field = static_cast<uint8_t>(chosen);
  return true;
}

// A ratio or a scale: a typed number read as the menus read numbers. Zero, a
// negative, an infinite or an out-of-range number would turn every drawing
// into a point or inside out, so it is refused with a word and the old
// value kept.
template <typename T>
bool storePositive(RecordField<T> field, const std::string& typed, const char* name) {
  const double read = readDecimal(typed);
  const bool inRange = read > 0 && read <= std::numeric_limits<T>::max();
  const T value = inRange ? static_cast<T>(read) : T{0};
  if (!(value > 0)) {
    showNotice(" Not Changed ", std::string("The ") + name + " must be a number above 0.\n\"" +
                                    cutToWidth(trimBlanks(typed), 16) + "\" reads as " +
                                    fixedForm(read) + ": it stays " + fixedForm(field.get()) +
                                    ".");
    return false;
  }
  if (value == field.get()) return false;
  field.set(value);
  return true;
}

template <typename T>
bool enterPositive(RecordField<T> field, int top, const char* prompt, const char* name) {
  std::string typed;
  if (!enterLine(top, prompt, kNumberLength, typed)) return false;
  return storePositive(field, typed, name);
}

// The DXF Scale Factor: a number, or the name of a unit (mm, inch, plotter,
// ...) for that unit's exact factor.
bool enterDxfScale() {
  std::string typed;
  if (!enterLine(14, "Enter new scale factor: ", kNumberLength, typed)) return false;
  if (const DxfUnit* unit = dxfUnitNamed(trimBlanks(typed))) {
    const float factor = static_cast<float>(unit->factor);
    if (factor == settings.dxfScale) return false;
    settings.dxfScale = factor;
    return true;
  }
  return storePositive(KESTROVA_FIELD(dxfScale), typed, "DXF Scale Factor");
}

bool enterExtension() {
  std::string typed;
  if (!enterLine(10, "Enter new plot extension: ", kExtensionLength, typed)) return false;
  std::string extension = trimBlanks(typed);
  if (extension.empty()) return false;
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (extension[0] != '.') extension.insert(0, ".");
  if (extension == settings.plotExtension) return false;
  storeText(settings.plotExtension, sizeof settings.plotExtension, extension);
  return true;
}

// The header or trailer file: a window with the current name to edit. The
// name is kept as typed: file names here tell case apart.
bool enterFileName(char (&field)[kPathSize], int top, const char* title) {
  const WindowId window = openWindow(top, 7, top + 3, 71);
  if (window == kNoWindow) return false;
  writeCentred(window, 0, title);
  std::string name(field, strnlen(field, sizeof field));
  const bool accepted = readLine(window, 1, 2, kFileNameLength, name, kInputPlain,
                                 highlightAttribute()) == 1;
  closeWindow(window);
  name = trimBlanks(accepted ? name : std::string(field, strnlen(field, sizeof field)));
  const bool changed = name != std::string(field, strnlen(field, sizeof field));
  storeText(field, sizeof field, name);
  return accepted && changed;
}

std::vector<MenuItem> parameterItems() {
  auto item = [](int row, const char* text, char key, int help, std::function<void()> action,
                 bool closeAfter = false) {
    return menuItem(row, kItemColumn, text, key, help, std::move(action), closeAfter);
  };
  std::vector<MenuItem> items;
  items.push_back(item(kScreenTypeRow, "Screen Type", 'T', 22, [] {
    runItem(22, [] {
      return chooseValue(KESTROVA_FIELD(screenType), 3, 59, 7, 71,
                         {"Auto Detect", "8514 Low", "8514 High"}, {0, 1, 2});
    });
  }));
  items.push_back(item(kScreenAspectRow, "Screen Aspect Correction", 'A', 23, [] {
    runItem(23, [] {
      return enterPositive(KESTROVA_FIELD(screenAspect), 6, "Enter new aspect ratio: ",
                           "Screen Aspect Correction");
    });
  }));
  items.push_back(item(kPrinterPortRow, "Printer Port", 'N', 24, [] {
    runItem(24, [] {
      return chooseValue(KESTROVA_FIELD(printerPort), 5, 59, 14, 71,
                         {"LPT1:", "LPT2:", "COM1:", "COM2:", "COM3:", "COM4:", "KESTRV.PRN",
                          "Spooler"},
                         {0, 1, 2, 3, 4, 5, 6, 7});
    });
  }));
  items.push_back(item(kOrientationRow, "Page Orientation", 'O', 25, [] {
    runItem(25, [] {
      return chooseValue(KESTROVA_FIELD(pageOrientation), 6, 59, 9, 71, {"Portrait", "Landscape"},
                         {0, 1});
    });
  }));
  items.push_back(item(kPrinterAspectRow, "Printer Aspect Ratio", 'R', 26, [] {
    runItem(26, [] {
      return enterPositive(KESTROVA_FIELD(printerAspect), 9, "Enter new printer aspect ratio: ",
                           "Printer Aspect Ratio");
    });
  }));
  items.push_back(item(kExtensionRow, "Plot File Extension", 'E', 27,
                       [] { runItem(27, enterExtension); }));
  items.push_back(item(kBeepRow, "Beep When Display Is Complete", 'B', 28, [] {
    runItem(28, [] { return chooseYesNo(settings.beepWhenComplete, 9); });
  }));
  items.push_back(item(kLogRow, "Log Ignored Commands", 'L', 29, [] {
    runItem(29, [] { return chooseYesNo(settings.logIgnoredCommands, 10); });
  }));
  items.push_back(item(kBinaryDxfRow, "Make Binary DXF Files", 'M', 30, [] {
    runItem(30, [] { return chooseYesNo(settings.binaryDxf, 11); });
  }));
  items.push_back(item(kDxfScaleRow, "DXF Scale Factor", 'X', 114, [] {
    runItem(114, enterDxfScale);
  }));
  items.push_back(item(kHeaderRow, "Plot Header File", 'H', 104, [] {
    runItem(kFileNameHelp, [] {
      return enterFileName(settings.headerFile, 15, "Specify Plot Header File:");
    });
  }));
  items.push_back(item(kTrailerRow, "Plot Trailer File", 'I', 105, [] {
    runItem(kFileNameHelp, [] {
      return enterFileName(settings.trailerFile, 16, "Specify Plot Trailer File:");
    });
  }));
  items.push_back(item(kDeleteRow, "Delete When Plotting", 'W', 118, [] {
    runItem(118, [] { return chooseYesNo(settings.deleteWhenPlotting, 15); });
  }));
  items.push_back(item(kFatLinesRow, "Import Fat Lines as Polylines", 'F', 106, [] {
    runItem(106, [] { return chooseYesNo(settings.fatLinesAsPolylines, 16); });
  }));
  items.push_back(item(kContinuousRow, "Del/Rename Continuous Plots", 'D', 108, [] {
    runItem(108, [] {
      // Any value but 0 deletes, so the bar starts on "Delete" for all of them.
      const int initial = settings.continuousDelete != 0 ? 0 : 1;
      const int chosen = chooseFrom(17, 59, 20, 68, {"Delete", "Rename"}, initial);
      if (chosen < 0) return false;
      const uint8_t value = chosen == 0 ? 1 : 0;
      if (value == settings.continuousDelete) return false;
      settings.continuousDelete = value;
      return true;
    });
  }));
  // The colour menu asks for the rebuild; closing the menu lets it happen.
  items.push_back(item(kColoursRow, "Change Screen Colors", 'C', 8, [] {
    pushHelpCategory(8);
    colourMenu();
    popHelpCategory();
  }, true));
  items.push_back(item(kPrinterRow, "Change Installed Printer", 'P', 81, [] {
    pushHelpCategory(81);
    selectPrinter();
    popHelpCategory();
    drawParameterPanel();
  }));
  items.push_back(item(kCommunicationsRow, "Change Communications Settings", 'S', 103, [] {
    pushHelpCategory(103);
    communicationsMenu();
    popHelpCategory();
    drawParameterPanel();
  }));
  return items;
}

}  // namespace

void drawParameterPanel() {
  if (!windowOpen(panel)) return;
  clearWindow(panel);
  const auto choice = [](int value, const char* const* names, int count) {
    return value >= 0 && value < count ? std::string(names[value]) : std::string();
  };
  writePanelValue(panel, kScreenTypeRow, choice(settings.screenType, kScreenTypes, 3));
  writePanelValue(panel, kScreenAspectRow, fixedForm(settings.screenAspect));
  writePanelValue(panel, kPrinterPortRow, choice(settings.printerPort, kPrinterPorts, 8));
  writePanelValue(panel, kOrientationRow,
                  settings.pageOrientation == 0   ? " Portrait"
                  : settings.pageOrientation == 1 ? "Landscape"
                                                  : "");
  writePanelValue(panel, kPrinterAspectRow, fixedForm(settings.printerAspect));
  writePanelValue(panel, kExtensionRow,
                  cellText(std::string(settings.plotExtension,
                                       strnlen(settings.plotExtension,
                                               sizeof settings.plotExtension))));
  writePanelValue(panel, kBeepRow, yesOrNo(settings.beepWhenComplete));
  writePanelValue(panel, kLogRow, yesOrNo(settings.logIgnoredCommands));
  writePanelValue(panel, kBinaryDxfRow, yesOrNo(settings.binaryDxf));
  writePanelValue(panel, kDxfScaleRow, fixedForm(settings.dxfScale));
  const auto fileName = [](const char (&field)[kPathSize]) {
    return cellText(shortenPath(std::string(field, strnlen(field, sizeof field)), 16));
  };
  writePanelValue(panel, kHeaderRow, fileName(settings.headerFile));
  writePanelValue(panel, kTrailerRow, fileName(settings.trailerFile));
  writePanelValue(panel, kDeleteRow, yesOrNo(settings.deleteWhenPlotting));
  writePanelValue(panel, kFatLinesRow, yesOrNo(settings.fatLinesAsPolylines));
  writePanelValue(panel, kContinuousRow,
                  settings.continuousDelete == 1   ? "Delete"
                  : settings.continuousDelete == 0 ? "Rename"
                                                   : "");
  drawColourBlocks();
  writePanelValue(panel, kPrinterRow, printerName());
  writePanelValue(panel, kCommunicationsRow, communicationsSummary());
}

void parameterMenu(const std::string& programFile) {
  changesMade = false;
  int barAt = kScreenTypeRow;
  do {
    parameterMenuRebuild = false;
    Menu menu;
    menu.window = openMenuWindow(kMenuTop, kMenuLeft, kMenuBottom, kMenuRight,
                                 " Parameter Menu ", " ESC to Main ", kNoteColumn);
    // Without room for the menu the pass ends; a change already made is
    // still offered for saving.
    if (menu.window == kNoWindow) break;
    panel = openSettingsPanel(kMenuTop, kMenuBottom);
    menu.items = parameterItems();
    menu.barWidth = kBarWidth;
    // After a colour change the bar comes back where it was.
    menu.current = barAt;
    drawParameterPanel();
    runMenu(menu);
    barAt = menu.current;
    closeWindow(panel);
    panel = kNoWindow;
    closeWindow(menu.window);
  } while (parameterMenuRebuild);
  parameterMenuRebuild = false;
  if (changesMade) offerToSave(programFile);
}

void parameterMenu() {
  parameterMenu(programFilePath());
}

}  // namespace kestrova
