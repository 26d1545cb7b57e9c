#include "shell/entry_point.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/settings_record.h"
#include "core/window_kit_link.h"
#include "platform/system/break_handler.h"
#include "platform/system/program_location.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "translate/translation_driver.h"
#include "ui/error_box.h"
#include "ui/help_viewer.h"

namespace kestrova {

namespace {

// The main menu's help category, current once start-up is done.
constexpr int kMainMenuCategory = 1;

// A command-line action: works on the selected plot (selectedPlot and
// defaultDirectory are set) and returns 1 when it did what was asked, 0 when
// it failed after reporting why through showError.
using PlotAction = int (*)();

struct ActionEntry {
  RunMode mode;
  const char* what;  // names the action in the "not available yet" line
  PlotAction run;    // nullptr until the module that does it is wired in here
};

// What each run mode calls. A module that provides an action puts its entry
// function in place of the nullptr.
const ActionEntry kActions[] = {
    {RunMode::kMainMenu, "The main menu", nullptr},
    {RunMode::kDisplay, "Displaying a plot", nullptr},
    {RunMode::kSend, "Sending a plot to the plotter (-P)", nullptr},
    {RunMode::kTranslate, "Translating a plot to DXF (-D)", translatePlotToDxf},
};

const ActionEntry* actionFor(RunMode mode) {
  for (const ActionEntry& a : kActions)
    if (a.mode == mode) return &a;
  return nullptr;
}

bool equalsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = *a >= 'a' && *a <= 'z' ? *a - 'a' + 'A' : *a;
    const int y = *b >= 'a' && *b <= 'z' ? *b - 'a' + 'A' : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Copies `text` into one of the 80-byte run-time strings; false (and nothing
// copied) when it does not fit, since a cut path would name another file.
bool storePath(char (&into)[kPathSize], const std::string& text) {
  if (text.size() >= kPathSize) return false;
  std::memcpy(into, text.c_str(), text.size() + 1);
  return true;
}

// Runs what the command line asks for; returns the exit status and leaves in
// `message` a line for standard error when the action was refused.
int runCommandLine(const CommandLine& line, std::string& message) {
  if (line.mode == RunMode::kNoAction) {
    message =
        "unknown option \"" + line.option + "\": nothing done (kestrova --help lists the options)";
    return 1;
  }
  const ActionEntry* action = actionFor(line.mode);
  if (line.mode != RunMode::kMainMenu) {
    if (!storePath(selectedPlot, line.plot) || !storePath(defaultDirectory, line.directory)) {
      message = "plot file name too long (at most " + std::to_string(kPathSize - 1) +
                " characters without its extension): " + line.argument;
      return 1;
    }
  }
  if (action == nullptr || action->run == nullptr) {
    // Without the main menu the program ends after the opening screen.
    if (line.mode == RunMode::kMainMenu) return 0;
    message =
        std::string(action != nullptr ? action->what : "This action") + " is not available yet";
    return 1;
  }
  clearLastError();
  const int result = action->run();
  if (line.mode == RunMode::kMainMenu) return 0;
  return result == 1 && lastErrorCode() < 0 ? 0 : 1;
}

// The default directory starts as the current directory with its separator;
// one too long to hold stays empty, which means the current directory too.
void setDefaultDirectory() {
  if (!storePath(defaultDirectory, currentDirectory())) defaultDirectory[0] = '\0';
}

}  // namespace

const char* bannerLine() {
  return "Kestrova " KESTROVA_VERSION " - plot file manager for pen plotters";
}

const char* usageText() {
  return "Usage: kestrova [PLOTFILE | -P PLOTFILE | -D PLOTFILE]\n"
         "\n"
         "  (no argument)  the opening page (the main menu is not in this version yet)\n"
         "  PLOTFILE       display the plot on the screen (not in this version yet)\n"
         "  -P PLOTFILE    send the plot to the plotter (not in this version yet)\n"
         "  -D PLOTFILE    translate the plot to DXF\n"
         "  --help         this text\n"
         "  --version      the banner line with the version\n"
         "\n"
         "The options may be written in either case; with more arguments only the\n"
         "last two count. The plot file's own extension is replaced by the Plot File\n"
         "Extension of the settings (.PLT as built), found in any case: part7 opens\n"
         "part7.PLT, else part7.plt.\n"
         "\n"
         "Environment:\n"
         "  KESTROVA_COM1 .. KESTROVA_COM4  devices of COM1..COM4 (else /dev/ttyS0../dev/ttyS3)\n"
         "  KESTROVA_LPT1, KESTROVA_LPT2    devices of LPT1, LPT2 (else /dev/lp0, /dev/lp1)\n"
         "  KESTROVA_GRAPHICS               where plots are drawn: window, terminal or headless\n"
         "  TERM                            the terminal; without a usable one (or when input or\n"
         "                                  output is not a terminal) Kestrova shows no screens,\n"
         "                                  reports errors on standard error and asks nothing\n"
         "\n"
         "Exit status: 0 when the action did what was asked, 1 when it reported an error\n"
         "or was refused, 130 after Ctrl-C.\n";
}

CommandLine readCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  const int count = argc - 1;
  if (count <= 0 || argv == nullptr) return line;
  const char* last = argv[argc - 1] != nullptr ? argv[argc - 1] : "";
  if (count == 1) {
    if (std::strcmp(last, "--help") == 0) {
      line.mode = RunMode::kUsage;
      return line;
    }
    if (std::strcmp(last, "--version") == 0) {
      line.mode = RunMode::kVersion;
      return line;
    }
    line.mode = RunMode::kDisplay;
  } else {
    const char* option = argv[argc - 2] != nullptr ? argv[argc - 2] : "";
    line.option = option;
    line.mode = equalsIgnoringCase(option, "-P")   ? RunMode::kSend
                : equalsIgnoringCase(option, "-D") ? RunMode::kTranslate
                                                   : RunMode::kNoAction;
  }
  line.argument = last;
  line.plot = pathWithoutExtension(line.argument);
  line.directory = directoryOf(line.argument);
  return line;
}

int runProgram(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  if (line.mode == RunMode::kUsage) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (line.mode == RunMode::kVersion) {
    std::printf("%s\n", bannerLine());
    return 0;
  }

  // Found now: saving defaults later replaces the program file, after which
  // the system's link to it names a deleted file.
  (void)programFilePath();
  installBreakHandler(bannerLine());
  std::setlocale(LC_CTYPE, "");
  connectWindowKit();
  if (startTextScreen() == ScreenMode::kCurses) installErrorBox();
  setMouseEnabled(true);
  showCursor(false);
  defineHelp(defaultHelpFilePath());
  setHelpWindow(kHelpTop, kHelpLeft, kHelpBottom, kHelpRight, Frame::kSingle, true);
  clearScreen();
  showOpeningScreen();
  setHelpCategory(kMainMenuCategory);
  setDefaultDirectory();

  std::string message;
  const int status = runCommandLine(line, message);

  // Program end: a clean screen, the terminal given back, the banner line.
  closeAllWindows();
  clearScreen();
  refreshScreen();
  removeErrorBox();
  endTextScreen();
  std::printf("%s\n", bannerLine());
  std::printf("\n\n");
  std::fflush(stdout);
  if (!message.empty()) reportOnStandardError(message);
  return status;
}

}  // namespace kestrova
