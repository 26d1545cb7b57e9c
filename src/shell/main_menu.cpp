#include "shell/main_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/settings_record.h"
#include "display/viewer.h"
#include "emulation/plotter_selection.h"
#include "insight/plot_information.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/line_input.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotter/continuous_plotting.h"
#include "plotter/send_plot.h"
#include "settings/parameter_menu.h"
#include "shell/entry_point.h"
#include "shell/resume_send.h"
#include "translate/translation_driver.h"
#include "ui/file_picker.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

// What the entries that other modules do call. An entry whose module is not
// in this version has nullptr and says so in a box when chosen.
using Action = void (*)();
struct Wiring {
  const char* what;  // names it in the "not in this version" box
  Action run;
};
enum Wired { kSend, kDisplay, kTranslate, kParameters, kContinuous, kInformation };
const Wiring kWiring[] = {
    {"Sending a plot to the plotter", [] { sendSelectedPlotOfferingResume(); }},
    {"Displaying a plot on the screen", [] { displayPlotFile(); }},
    {"Translating a plot to DXF", [] { translatePlotToDxf(); }},
    {"The parameter menu", parameterMenu},
    {"Continuous plotting", continuousPlotting},
    {"Plot information", showPlotInformation},
};

constexpr int kNoPlotSelected = 4;
constexpr int kDirectoryInvalid = 24;
constexpr int kPanelPathLimit = 30;
constexpr const char* kNone = "<None>";
// The plot actions: items 2 to 5 of the menu (send, display, translate, the
// plot's information).
constexpr int kFirstPlotAction = 2, kLastPlotAction = 5;

WindowId banner = kNoWindow;
WindowId panel = kNoWindow;
Menu* running = nullptr;  // the main menu while it runs
bool stayInMenu = false;

template <std::size_t N>
std::string textOf(const char (&field)[N]) {
  return cellText(std::string_view(field, strnlen(field, N)));
}

bool plotSelected() {
  return !selectedPlot.empty() && selectedPlot != kNone;
}

void notInThisVersion(const char* what) {
  const WindowId box = openWindow(11, 8, 13, 71);
  if (box == kNoWindow) return;
  writeCentred(box, 0, (std::string(what) + " is not in this version.").c_str());
  writeFrameNote(box, true, 2, " Press any key ", settings.boldTextColor);
  refreshScreen();
  if (screenShown() || keyWaiting()) readKey();
  closeWindow(box);
}

void runWired(Wired which) {
  const Wiring& w = kWiring[which];
  if (w.run != nullptr)
    w.run();
  else
    notInThisVersion(w.what);
}

void plotAction(Wired which) {
  if (!plotSelected()) {
    showError(kNoPlotSelected);
    return;
  }
  runWired(which);
  if (which == kDisplay) setMouseEnabled(true);
  drawSettingsPanel();
}

void changeDefaultDirectory() {
  showCursor(true);
  const WindowId window = openWindow(11, 4, 13, 74);
  if (window != kNoWindow) {
    const char prompt[] = "Enter new path: ";
    writeText(window, 0, 1, prompt);
    std::string line;
    // Room for the separator that may be added.
    if (readLine(window, 0, 1 + static_cast<int>(sizeof prompt - 1), kPathSize - 2, line) == 1 &&
        !line.empty()) {
      if (!isPathSeparator(line.back())) line.push_back('/');
      defaultDirectory = directoryWithoutDrive(line);
    }
    closeWindow(window);
  }
  showCursor(false);
  drawSettingsPanel();
}

void selectPlotFile() {
  const std::string directory = defaultDirectory;
  const std::string extension(settings.plotExtension,
                              strnlen(settings.plotExtension, sizeof settings.plotExtension));
  const PickWindow where{5,  10, 23, 70, Frame::kSingle, settings.menuGraphicsColor,
                         settings.normalTextColor, highlightAttribute()};
  const PickDecoration decorate = [](WindowId window) {
    writeFrameNote(window, true, 2, " ESC Aborts ", settings.boldTextColor);
  };
  int status = kPickFileEscape;
  const std::string chosen = pickPlotFile(where, directory, extension, decorate, &status);
  if (status == kPickFileChosen) {
    // Held at full length; the panel shows them shortened.
    selectedPlot = pathWithoutExtension(chosen);
    defaultDirectory = directoryWithoutDrive(chosen);
    // A file of another extension (the "All plot files" view) is opened as
    // chosen, not as the selected plot with the Plot File Extension.
    const std::string own = extensionOf(chosen);
    const bool usual = own.size() == extension.size() &&
                       std::equal(own.begin(), own.end(), extension.begin(), [](char a, char b) {
                         return std::toupper(static_cast<unsigned char>(a)) ==
                                std::toupper(static_cast<unsigned char>(b));
                       });
    runOptions.plotFile = usual ? "" : chosen;
    runOptions.plotOf = selectedPlot;
  } else if (status == kPickFileBadDirectory) {
    showError(kDirectoryInvalid, directory.c_str());
  }
  drawSettingsPanel();
}

void toggleRotation() {
  settings.plotter.rotation = settings.plotter.rotation == 1 ? 0 : 1;
  drawSettingsPanel();
}

void setOperatingParameters() {
  stayInMenu = true;
  runWired(kParameters);
}

void quitKestrova() {
  stayInMenu = true;
  const WindowId window = openWindow(8, 18, 13, 62);
  if (window == kNoWindow) return;
  setWindowTitle(window, " Confirm ", settings.boldTextColor);
  writeText(window, 1, 3, "Really quit Kestrova?");
  Menu answers;
  answers.window = openWindow(9, 51, 12, 57);
  answers.barWidth = 5;
  MenuItem no, yes;
  no.row = 0;
  no.text = "No";
  no.hotKey = 'N';
  no.helpCategory = kMainMenuHelpCategory;
  yes.row = 1;
  yes.text = "Yes";
  yes.hotKey = 'Y';
  yes.helpCategory = kMainMenuHelpCategory;
  answers.items = {no, yes};
  if (runMenu(answers) == 1) stayInMenu = false;
  closeWindow(answers.window);
  closeWindow(window);
}

// Where an item's hot key is shown: its first occurrence in capitals, else
// its first in either case.
int hotKeyIndexOf(const std::string& text, char key) {
  const std::size_t capital = text.find(key);
  if (capital != std::string::npos) return static_cast<int>(capital);
  const std::size_t small = text.find(static_cast<char>(key - 'A' + 'a'));
  return small == std::string::npos ? -1 : static_cast<int>(small);
}

MenuItem item(int row, const char* text, char key, void (*action)(), bool closeAfter = false) {
  MenuItem i;
  i.row = row;
  i.column = 0;
  i.text = text;
  i.hotKey = key;
  i.hotKeyIndex = hotKeyIndexOf(i.text, key);
  i.helpCategory = kMainMenuHelpCategory;
  i.closeAfter = closeAfter;
  i.action = action;
  return i;
}

void openBanner() {
  if (windowOpen(banner)) return;
  banner = openWindow(0, 0, 2, 79, Frame::kSingle, settings.menuGraphicsColor,
                      settings.boldTextColor);
  writeCentred(banner, 0, bannerLine());
}

// One pass of the main loop: true when the menu is to come back.
bool runOnce() {
  stayInMenu = false;
  openBanner();
  Menu menu;
  menu.window = openWindow(3, 0, 24, 29);
  if (menu.window == kNoWindow) return false;
  setWindowTitle(menu.window, " Main Menu ", settings.boldTextColor);
  writeFrameNote(menu.window, true, 9, " F1 for Help ", settings.boldTextColor);
  menu.barWidth = 28;
  menu.items = {
      item(1, "Change Default Directory", 'C', changeDefaultDirectory),
      item(3, "Select Plot File", 'S', selectPlotFile),
      item(5, "Send Plot to Plotter", 'N', [] { plotAction(kSend); }),
      item(7, "Display Plot on Screen", 'D', [] { plotAction(kDisplay); }),
      item(9, "Translate plot to DXF", 'T', [] { plotAction(kTranslate); }),
      item(10, "Plot Information", 'I', [] { plotAction(kInformation); }),
      item(11, "Select Plotter Emulation", 'E', selectPlotter),
      item(13, "Set Operating Parameters", 'P', setOperatingParameters, true),
      item(15, "Toggle Rotation", 'R', toggleRotation),
      item(17, "Begin Continuous Plotting", 'B',
           [] {
             runWired(kContinuous);
             drawSettingsPanel();
           }),
      item(19, "Quit Kestrova", 'Q', quitKestrova, true),
  };
  running = &menu;
  drawSettingsPanel();
  const int chosen = runMenu(menu);
  running = nullptr;
  closeWindow(panel);
  closeWindow(menu.window);
  closeWindow(banner);
  panel = banner = kNoWindow;
  if (chosen < 0) {
    // Esc brings the menu back, unless nobody is there to answer.
    return screenShown() || keyWaiting();
  }
  return stayInMenu;
}

std::string numberPair(const char* label, int32_t x, int32_t y) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%ld,%ld", label, static_cast<long>(x), static_cast<long>(y));
  return text;
}

}  // namespace

void drawSettingsPanel() {
  const bool selected = plotSelected();
  if (running != nullptr) {
    for (int i = kFirstPlotAction; i <= kLastPlotAction; ++i)
      running->items[static_cast<std::size_t>(i)].disabled = !selected;
    drawMenu(*running);
  }
  if (!windowOpen(panel)) {
    // One row lower than rows 5..22: those hold 16 lines, and the printer's
    // name stands on the 17th.
    panel = openWindow(5, 30, 23, 79);
    if (panel == kNoWindow) return;
    setWindowTitle(panel, " Current Settings ", settings.boldTextColor);
  } else {
    raiseWindow(panel);
    clearWindow(panel);
  }
  const std::string& directory = defaultDirectory;
  const std::string& plot = selectedPlot;
  writeText(panel, 1, 1, "Default Dir:   " + cellText(shortenDirectory(directory, kPanelPathLimit)));
  writeText(panel, 3, 1, "Selected Plot: " + cellText(shortenPath(plot, kPanelPathLimit)));
  writeText(panel, 5, 1, "Plotter Emulation:");
  const PlotterDefinition& p = settings.plotter;
  writeText(panel, 6, 5, "Model:      " + textOf(p.model));
  const char letter = p.interfaceLetter[0];
  writeText(panel, 7, 5,
            letter == 'H'   ? "Interface:  HPGL"
            : letter == 'S' ? "Interface:  SPGL"
                            : "Interface:  DM/PL");
  writeText(panel, 8, 5, "Size:       " + textOf(p.paperSize));
  writeText(panel, 9, 5, p.rotation == 1 ? "Rotation:   Yes" : "Rotation:   No");
  writeText(panel, 10, 5, numberPair("LowRange:   ", p.lowX, p.lowY));
  writeText(panel, 11, 5, numberPair("HighRange:  ", p.highX, p.highY));
  if (letter == 'H') {
    const bool entered = p.p1X != 0 || p.p1Y != 0 || p.p2X != 0 || p.p2Y != 0;
    writeText(panel, 12, 5,
              entered ? numberPair("Default P1: ", p.p1X, p.p1Y) : "Default P1: Not Entered");
    writeText(panel, 13, 5,
              entered ? numberPair("Default P2: ", p.p2X, p.p2Y) : "Default P2: Not Entered");
  }
  writeText(panel, 15, 1, "Printer: ");
  writeText(panel, 16, 5, textOf(settings.printer.name));
}

int runMainMenu() {
  setPlotterPanelRedraw(&drawSettingsPanel);
  while (runOnce()) {
  }
  setPlotterPanelRedraw(nullptr);
  return 1;
}

}  // namespace kestrova
