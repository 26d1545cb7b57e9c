/*
 * Turns the words of the command line into one run of the program and an exit status.
 * readCommandLine sorts the words through the option table into a CommandLine, where a mistake
 * ends up as a mode of its own with its text. runProgram answers the modes that just print, lays
 * the settings in layers (built in, the user's file, this run's options), then hands batch work to
 * its own runners or brings up the text screens around runCommandLine. The runners pass the plot
 * to the actions through shared globals, so those must be set before an action starts.
 */
#include "shell/entry_point.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "core/window_kit_link.h"
#include "display/plot_preview.h"
#include "display/viewer.h"
#include "insight/plot_insight_actions.h"
#include "platform/ports/device_list.h"
#include "platform/ports/port_names.h"
#include "platform/system/break_handler.h"
#include "platform/system/file_info.h"
#include "platform/system/program_location.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotlang/dialect_table.h"
#include "plotter/plotter_status.h"
#include "plotter/send_plot.h"
#include "shell/resume_send.h"
#include "settings/settings_dialogs.h"
#include "settings/user_settings.h"
#include "shell/main_menu.h"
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

// Ties a run mode to the function that carries it out. Both text and function are plain pointers,
// so the table can be constant and needs no set-up at start.
struct ActionEntry {
  RunMode mode;
  const char* what;  // names the action in the "not available yet" line
  PlotAction run;    // nullptr until the module that does it is wired in here
};

// What each run mode calls. A module that provides an action puts its entry
// function in place of the nullptr.
const ActionEntry kActions[] = {
    {RunMode::kMainMenu, "The main menu", runMainMenu},
    {RunMode::kDisplay, "Displaying a plot", displayPlotFile},
    {RunMode::kSend, "Sending a plot to the plotter (-P)", sendOrResumeSelectedPlot},
    {RunMode::kTranslate, "Translating a plot to DXF (-D)", translatePlotToDxf},
};

// Searches the table by mode and returns a pointer into it, which stays good for the whole run.
// Modes without an entry, such as kInfo and kOptimise, give nullptr; runProgram sends those two to
// runPlotInsight before this is asked.
const ActionEntry* actionFor(RunMode mode) {
  for (const ActionEntry& a : kActions)
    if (a.mode == mode) return &a;
  return nullptr;
}

// Compares two zero-terminated strings, neither of which may be null. Both are folded to capitals
// on the way, so "-p" meets "-P": 'p' is 112, and 112 - 97 + 65 = 80 is 'P'. Folding is for a to z
// alone and does not depend on the locale; other characters must match exactly.
bool equalsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = *a >= 'a' && *a <= 'z' ? *a - 'a' + 'A' : *a;
    const int y = *b >= 'a' && *b <= 'z' ? *b - 'a' + 'A' : *b;
    // A string that ends early differs here, its zero against the other's character, so the loop
    // cannot run past the shorter one.
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// An option of the command line that may stand anywhere before "--". Its
// `apply` records what it asks for in the command line (its mode, its run
// options); false means the value was refused, with `line.error` saying why.
struct OptionEntry {
  const char* name;       // "--force", "-o"
  const char* alias;      // a second spelling ("-h"), or nullptr
  const char* valueName;  // "FILE" when it takes a value (next word, or --name=VALUE)
  bool (*apply)(CommandLine& line, const std::string& value);
  const char* help;       // its line in --help; nullptr keeps it out of the list
};

// Sets the mode by rank, whatever the order of the words. After --version, a later --ports changes
// nothing, while --ports followed by --version ends as kVersion. Among the lower modes the last
// one given stays. It returns true so that an option's apply can hand the result straight on.
bool setMode(CommandLine& line, RunMode mode) {
  // --help wins over everything, --version over all but --help.
  if (line.mode != RunMode::kUsage && (mode == RunMode::kUsage || line.mode != RunMode::kVersion))
    line.mode = mode;
  return true;
}

// Accepts the name in any mix of capitals and keeps just its letter. The letter goes into the
// options, not the settings; the runners put it in the settings around the action, and a letter of
// 0 there means that no dialect was asked for.
bool chooseDialect(CommandLine& line, const std::string& value) {
  struct Name {
    const char* name;
    char letter;
  };
  static const Name kNames[] = {{"hpgl", 'H'}, {"dmpl", 'D'}, {"spgl", 'S'}};
  for (const Name& n : kNames)
    if (equalsIgnoringCase(value.c_str(), n.name)) {
      line.options.dialectLetter = n.letter;
      return true;
    }
  line.error = "--dialect takes hpgl, dmpl or spgl, not \"" + value + "\"";
  return false;
}

// --settle S: seconds, with tenths, from 0.1 to 3600.
bool chooseSettle(CommandLine& line, const std::string& value) {
  char* end = nullptr;
  errno = 0;
  // An empty value skips strtod, which leaves `end` null, and the test below refuses it on that
  // account.
  const double seconds = value.empty() ? -1 : std::strtod(value.c_str(), &end);
  // The whole value must be a number: "1.5s" stops at the 's' and is refused. The range is written
  // as a negated "inside" test because NaN fails every comparison; the plain "below or above" form
  // would let it through.
  if (errno != 0 || end == nullptr || *end != '\0' || !(seconds >= 0.1 && seconds <= 3600)) {
    line.error = "--settle takes seconds from 0.1 to 3600, not \"" + value + "\"";
    return false;
  }
  // Adding 0.5 before the cut to an integer rounds to the nearest millisecond, so a product that
  // falls just short of a whole number is not cut to the one below. 2.5 gives 2500.5 and so 2500.
  line.options.settleMilliseconds = static_cast<int64_t>(seconds * 1000 + 0.5);
  return true;
}

// Every option beyond the plot's own "-P" and "-D". A module that adds an
// option puts its line here; --help lists them in this order.
const OptionEntry kOptions[] = {
    {"-o", "--output", "FILE",
     [](CommandLine& l, const std::string& v) {
       l.options.outputPath = v;
       return true;
     },
     "write the output to FILE (for -D: the DXF)"},
    {"--binary", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       // binaryDxf has three states: 1 for binary, 0 for ASCII, and a negative value for "not
       // given", which leaves the setting alone in runCommandLine. Testing for 0 here therefore
       // finds an earlier --ascii, and giving --binary twice is no mistake.
       if (l.options.binaryDxf == 0) {
         l.error = "--binary and --ascii ask for two formats; give one";
         return false;
       }
       l.options.binaryDxf = 1;
       return true;
     },
     "write binary DXF this time, whatever the setting"},
    {"--ascii", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       if (l.options.binaryDxf == 1) {
         l.error = "--binary and --ascii ask for two formats; give one";
         return false;
       }
       l.options.binaryDxf = 0;
       return true;
     },
     "write ASCII DXF this time, whatever the setting"},
    {"--force", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       l.options.force = true;
       return true;
     },
     "replace an existing output without asking"},
    {"--dialect", nullptr, "NAME", chooseDialect,
     "read the plot as hpgl, dmpl or spgl this time"},
    {"--png", nullptr, "FILE",
     [](CommandLine& l, const std::string& v) {
       l.options.pngPath = v;
       return true;
     },
     "with PLOTFILE alone: draw it into a PNG image, show nothing"},
    {"--size", nullptr, "WxH",
     [](CommandLine& l, const std::string& v) {
       // The two numbers go directly into the options. readCommandLine later takes a width other
       // than 0 as the sign that --size was given.
       if (readPreviewSize(v, l.options.pngWidth, l.options.pngHeight)) return true;
       l.error = "--size takes WIDTHxHEIGHT, each 1 to 8192, not \"" + v + "\"";
       return false;
     },
     "the PNG's size in pixels, proportions kept (else the mode's)"},
    {"--fit", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       l.options.pngFit = true;
       return true;
     },
     "the PNG shows the whole drawing fitted, not the page"},
    {"--strict", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       l.options.strict = true;
       return true;
     },
     "read plots by the dialect tables alone, no HP-GL/2 beyond"},
    {"-q", "--quiet", nullptr,
     [](CommandLine& l, const std::string&) {
       l.options.quiet = true;
       return true;
     },
     "no opening page, no banner line, no summary line"},
    {"--progress", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       l.options.progress = true;
       return true;
     },
     "show the percentage read on standard error, terminal or not"},
    {"--resume", nullptr, nullptr,
     [](CommandLine& l, const std::string&) {
       l.options.resume = true;
       return true;
     },
     "with -P: go on from where the plot's last send stopped"},
    {"--no-status", nullptr, nullptr,
     [](CommandLine&, const std::string&) {
       // Unlike its neighbours this switches a global at once, while the command line is still
       // being read, and leaves no trace in the CommandLine.
       plotterStatusQueries = false;
       return true;
     },
     "ask the plotter nothing (OI; OE;): for a one-way cable"},
    // The plot report and the pen-travel optimiser.
    {"--info", nullptr, nullptr,
     [](CommandLine& l, const std::string&) { return l.options.info = true; },
     "with PLOTFILE alone: its pens, lengths, extent and time"},
    {"--json", nullptr, nullptr,
     [](CommandLine& l, const std::string&) { return l.options.json = true; },
     "with --info: the report as JSON"},
    {"--optimise", "--optimize", nullptr,
     [](CommandLine& l, const std::string&) { return l.options.optimise = true; },
     "with -o OUT PLOTFILE: write the plot with less pen-up travel"},
    {"--plotter", nullptr, "MODEL[:SIZE]",
     [](CommandLine& l, const std::string& v) { return readPlotterOption(v, l.settings, l.error); },
     "the plotter of the emulation file this time (HP7475A:A4)"},
    {"--port", nullptr, "PORT",
     [](CommandLine& l, const std::string& v) { return readPortOption(v, l.settings, l.error); },
     "COM1..COM4, LPT1, LPT2 or a device (/dev/serial/by-id/...)"},
    {"--baud", nullptr, "N",
     [](CommandLine& l, const std::string& v) { return readBaudOption(v, l.settings, l.error); },
     "the line's speed this time: 300, 1200 ... 38400"},
    {"--protocol", nullptr, "NAME",
     [](CommandLine& l, const std::string& v) { return readProtocolOption(v, l.settings, l.error); },
     "the handshake this time: xon, cts, dsr, dcd, blind or query"},
    {"--timeout", nullptr, "S",
     [](CommandLine& l, const std::string& v) { return readTimeoutOption(v, l.settings, l.error); },
     "the Plotter Timeout in seconds this time (1 to 32000)"},
    {"--header", nullptr, "FILE",
     [](CommandLine& l, const std::string& v) { return readHeaderOption(v, l.settings, l.error); },
     "send FILE before each plot this time (\"\" for none)"},
    {"--trailer", nullptr, "FILE",
     [](CommandLine& l, const std::string& v) { return readTrailerOption(v, l.settings, l.error); },
     "send FILE after each plot this time (\"\" for none)"},
    {"--settle", nullptr, "S", chooseSettle,
     "continuous plotting: a file must stand S s unchanged (1)"},
    {"--dxf-units", nullptr, "UNIT",
     [](CommandLine& l, const std::string& v) { return readDxfUnitsOption(v, l.settings, l.error); },
     "the DXF in mm, cm, m, inch or plotter units this time"},
    {"--show-settings", nullptr, nullptr,
     [](CommandLine& l, const std::string&) { return setMode(l, RunMode::kShowSettings); },
     "print the settings in force and where each came from"},
    {"--help", "-h", nullptr,
     [](CommandLine& l, const std::string&) { return setMode(l, RunMode::kUsage); }, "this text"},
    {"--ports", nullptr, nullptr,
     [](CommandLine& l, const std::string&) { return setMode(l, RunMode::kPorts); },
     "list COM1-COM4 and LPT1-LPT2 with their devices"},
    {"--version", nullptr, nullptr,
     [](CommandLine& l, const std::string&) { return setMode(l, RunMode::kVersion); },
     "the banner line with the version"},
};

// The option `word` names (exactly, or as NAME=VALUE for one that takes a
// value, then `inlineValue` is set); nullptr when none does.
const OptionEntry* optionNamed(const std::string& word, std::string& inlineValue, bool& hasInline) {
  // Cleared first, so a caller that gets false must take the value from the next word or expect
  // none. `inlineValue` is left untouched in that case.
  hasInline = false;
  for (const OptionEntry& o : kOptions) {
    for (const char* spelling : {o.name, o.alias}) {
      if (spelling == nullptr) continue;
      // The exact spelling is tried before the form with '=', and it is case-sensitive, unlike -P
      // and -D.
      if (word == spelling) return &o;
      const std::size_t n = std::strlen(spelling);
      // Only spellings that begin with two dashes take "=VALUE", so "-o=x" matches nothing here
      // and is later reported as unknown. With "--size=640x480" the spelling is 6 long, word[6] is
      // '=' and the value is "640x480". "--header=" gives an empty value that still counts as
      // given. Options without a value match too, which lets readCommandLine say that they take
      // none.
      if (spelling[1] == '-' && word.size() > n &&
          word.compare(0, n, spelling) == 0 && word[n] == '=') {
        inlineValue = word.substr(n + 1);
        hasInline = true;
        return &o;
      }
    }
  }
  return nullptr;
}

// The plot's own options, in either case.
bool isActionOption(const std::string& word) {
  // The whole word must match: "-Pdrawing" is no action option and is reported as unknown.
  return equalsIgnoringCase(word.c_str(), "-P") || equalsIgnoringCase(word.c_str(), "-D");
}

// Adds the pointer to --help. It belongs at the end of a finished sentence and must be applied
// once per message; readCommandLine therefore wraps the text of a refused option itself, and the
// apply functions give bare text.
std::string usageError(const std::string& what) {
  return what + " (kestrova --help lists the command line)";
}

// Runs what the command line asks for; returns the exit status and leaves in
// `message` a line for standard error when the action was refused.
int runCommandLine(const CommandLine& line, std::string& message) {
  if (line.mode == RunMode::kNoAction) {
    message = line.error;
    return kUsageErrorStatus;
  }
  const ActionEntry* action = actionFor(line.mode);
  // The main menu names no plot on the command line, so the default directory set by runProgram
  // stays in force for it. The other modes replace it with the plot's own directory.
  if (line.mode != RunMode::kMainMenu) {
    selectedPlot = line.plot;
    defaultDirectory = line.directory;
    // tiger.hpgl is read as named when there is no tiger.PLT.
    runOptions.plotFile = plotFileAsGiven(line.argument, line.plot);
    runOptions.plotOf = line.plot;
  }
  if (action == nullptr || action->run == nullptr) {
    // Without the main menu the program ends after the opening screen.
    if (line.mode == RunMode::kMainMenu) return 0;
    message =
        std::string(action != nullptr ? action->what : "This action") + " is not available yet";
    return 1;
  }
  // --binary, --ascii and --dialect change the settings for this run only.
  const uint8_t savedBinary = settings.binaryDxf;
  // Saved before the overrides and put back after the action, so that a value given for one run
  // does not stay in the settings record.
  const char savedLetter = settings.plotter.interfaceLetter[0];
  if (runOptions.binaryDxf >= 0) settings.binaryDxf = static_cast<uint8_t>(runOptions.binaryDxf);
  if (runOptions.dialectLetter != 0) settings.plotter.interfaceLetter[0] = runOptions.dialectLetter;
  // Has to come before the action: the exit status below reads the last error code, and one left
  // over from start-up would turn a good run into a failure.
  clearLastError();
  const int result = action->run();
  settings.binaryDxf = savedBinary;
  settings.plotter.interfaceLetter[0] = savedLetter;
  // Leaving the menu is a normal end, whatever went wrong with single plots while it was open.
  if (line.mode == RunMode::kMainMenu) return 0;
  // Success needs both signs: the action returned 1 and the last error code is still negative, as
  // no error was recorded. An action that returns 1 after recording an error ends with status 1.
  return result == 1 && lastErrorCode() < 0 ? 0 : 1;
}

// --png FILE PLOTFILE: the plot's initial view as an image, with no screens.
int runPreview(const CommandLine& line) {
  // Stays empty when the request makes sense. A --png beside -P, -D or no plot at all arrives here
  // with a mode other than kDisplay and is refused with the usage status, before any plot is
  // selected.
  std::string message;
  if (line.mode != RunMode::kDisplay || runOptions.pngPath.empty())
    message = usageError("--png FILE [--size WxH] [--fit] takes one plot file and nothing else");
  if (!message.empty()) {
    reportOnStandardError(message);
    return line.mode != RunMode::kDisplay ? kUsageErrorStatus : 1;
  }
  // Same hand-over as in runCommandLine: the plot goes to writePlotPreview through these globals,
  // not as an argument. The binary or ASCII choice is left out, since no DXF is written here.
  selectedPlot = line.plot;
  defaultDirectory = line.directory;
  runOptions.plotFile = plotFileAsGiven(line.argument, line.plot);
  runOptions.plotOf = line.plot;
  const char savedLetter = settings.plotter.interfaceLetter[0];
  if (runOptions.dialectLetter != 0) settings.plotter.interfaceLetter[0] = runOptions.dialectLetter;
  clearLastError();
  const int result =
      writePlotPreview(runOptions.pngPath, runOptions.pngWidth, runOptions.pngHeight, runOptions.pngFit);
  settings.plotter.interfaceLetter[0] = savedLetter;
  return result == 1 && lastErrorCode() < 0 ? 0 : 1;
}

// --info and --optimise: batch actions that print or write and show no screens.
int runPlotInsight(const CommandLine& line) {
  // The action functions take no arguments and find their plot here, so these four must be set
  // before the call below.
  selectedPlot = line.plot;
  defaultDirectory = line.directory;
  runOptions.plotFile = plotFileAsGiven(line.argument, line.plot);
  runOptions.plotOf = line.plot;
  const char savedLetter = settings.plotter.interfaceLetter[0];
  if (runOptions.dialectLetter != 0) settings.plotter.interfaceLetter[0] = runOptions.dialectLetter;
  clearLastError();
  // Whatever is not kInfo is taken for kOptimise; the caller must pass no other mode. runProgram
  // checks for these two before it calls.
  const int result = line.mode == RunMode::kInfo ? printPlotInformation() : optimiseSelectedPlot();
  settings.plotter.interfaceLetter[0] = savedLetter;
  return result == 1 && lastErrorCode() < 0 ? 0 : 1;
}

// The default directory starts as the current directory with its separator.
void setDefaultDirectory() {
  // Called before runCommandLine, which overwrites the value when a plot was named. In the
  // opposite order the plot's directory would be lost.
  defaultDirectory = currentDirectory();
}

}  // namespace

// The adjacent literals are joined when compiled, so the pointer is good for the whole run.
// runProgram relies on this when it hands the line to the break handler at start and prints it
// again at the end.
const char* bannerLine() {
  return "Kestrova " KESTROVA_VERSION " - plot file manager for pen plotters";
}

// Builds the text on the first call and keeps it, so the returned pointer stays valid until the
// program ends. The option part comes from kOptions, which means a new table line shows up in
// --help without a change here.
const char* usageText() {
  static const std::string text = [] {
    std::string t =
        "Usage: kestrova [OPTION...] [PLOTFILE | -P PLOTFILE | -D PLOTFILE]\n"
        "\n"
        "  (no argument)    the main menu, after the opening page\n"
        "  PLOTFILE         display the plot: in a window, or in the terminal\n"
        "  -P PLOTFILE      send the plot to the plotter, with the header and trailer\n"
        "  -D PLOTFILE      translate the plot to DXF\n"
        "\n"
        "Options:\n";
    for (const OptionEntry& o : kOptions) {
      if (o.help == nullptr) continue;
      std::string names = std::string("  ") + o.name;
      if (o.alias != nullptr) names += std::string(", ") + o.alias;
      if (o.valueName != nullptr) names += std::string(" ") + o.valueName;
      // The help text starts in column 19. "  --force" has 9 characters and is padded to 19. "
      // -o, --output FILE" has exactly 19 and would touch its text, so from that length on the
      // help goes to the next line, indented by the same 19.
      if (names.size() < 19) names.resize(19, ' ');
      else names += "\n" + std::string(19, ' ');
      t += names + o.help + "\n";
    }
    t +=
        "\n"
        "-P and -D may be written in either case; of the words that are not options\n"
        "only the last two count. The plot file's own extension is replaced by the\n"
        "Plot File Extension of the settings (.PLT as built), found in any case:\n"
        "part7 opens part7.PLT, else part7.plt; a plot named with an extension that\n"
        "exists as given is read as given when no such file exists. \"--\" ends the\n"
        "options. The DXF and the log take the case of the plot's extension as a\n"
        "whole: part7.plt gives part7.dxf, PART7.PLT gives PART7.DXF, and a mixed\n"
        "one (Part7.Plt) that of the Plot File Extension: Part7.DXF as built.\n"
        "Without a terminal a finished translation says in one line on standard\n"
        "error what it wrote.\n"
        "\n"
        "Environment:\n"
        "  KESTROVA_COM1 .. KESTROVA_COM4\n"
        "                   the devices of COM1..COM4 (else /dev/ttyS0../dev/ttyS3);\n"
        "                   /dev/ttyUSB0 or /dev/serial/by-id/... for a USB adapter\n"
        "  KESTROVA_LPT1, KESTROVA_LPT2\n"
        "                   the devices of LPT1, LPT2 (else /dev/lp0, /dev/lp1)\n"
        "  KESTROVA_GRAPHICS\n"
        "                   where plots are shown: window, terminal or headless\n"
        "                   (else the terminal when it shows pixels, else a window\n"
        "                   when a display answers, else the terminal in symbols)\n"
        "  KESTROVA_TERMINAL_IMAGES\n"
        "                   what the terminal shows: symbols, sixel, kitty or iterm\n"
        "                   (else what it reports)\n"
        "  KESTROVA_PRINTER\n"
        "                   the CUPS queue for screen dumps (else the default queue)\n"
        "  KESTROVA_STATUS  off: ask an HP-GL plotter nothing about its state\n"
        "  KESTROVA_STRICT  set (to anything but 0): as --strict\n"
        "  TERM             the terminal; without a usable one (or when input or\n"
        "                   output is not a terminal) Kestrova shows no screens,\n"
        "                   reports errors on standard error and asks nothing\n"
        "  COLORTERM, TERM_PROGRAM, KITTY_WINDOW_ID, TMUX\n"
        "                   what the terminal can show, beside TERM\n"
        "  DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR\n"
        "                   the display for the viewer's window\n"
        "  SDL_VIDEODRIVER  the window system SDL uses, when set\n"
        "  TMPDIR           where a screen dump for CUPS is put together\n"
        "  XDG_CONFIG_HOME, HOME\n"
        "                   the user's own directory ($XDG_CONFIG_HOME/kestrova, else\n"
        "                   ~/.config/kestrova): settings, KESTRV.EMU, KESTRV.PDL\n"
        "  XDG_STATE_HOME, HOME\n"
        "                   where sends that stopped are remembered for --resume\n"
        "                   ($XDG_STATE_HOME/kestrova, else ~/.local/state/kestrova)\n"
        "\n"
        "Files:\n"
        "  ~/.config/kestrova/settings\n"
        "                   the user's defaults, read at start over those built into\n"
        "                   the program; saved there when the program file cannot be\n"
        "  KESTRV.EMU       the plotter definitions: the user's own, else beside the\n"
        "                   program\n"
        "  KESTRV.PDL       the printer library: the user's own, else beside the program\n"
        "  KESTRV.HLP       the help pages, beside the program\n"
        "  NAME.DXF, NAME.LOG\n"
        "                   a translation and its ignored commands, beside the plot\n"
        "  KESTRV.PLT       a zoomed plot made in the viewer\n"
        "  KESTRV.PRN       a screen dump sent to a file\n"
        "  ~/.local/state/kestrova/interrupted-sends\n"
        "                   the sends that stopped, for --resume\n"
        "\n"
        "Exit status: 0 when the action did what was asked, 1 when it reported an\n"
        "error or was refused, 2 for a mistake in the command line, 128 + the\n"
        "signal's number when a signal ended it (130 after Ctrl-C).\n"
        "\n"
        "Examples:\n"
        "  kestrova drawing.hpgl\n"
        "                   show the plot; F1 lists the viewer's keys\n"
        "  kestrova -q --force -o out.dxf -D drawing\n"
        "                   drawing.plt to out.dxf, for a script\n"
        "  kestrova --port /dev/ttyUSB0 --baud 19200 -P drawing\n"
        "                   send it through a USB adapter at 19200 baud\n"
        "  kestrova --plotter HP7475A:A4 --show-settings\n"
        "                   the settings a run with that plotter would use\n"
        "\n"
        "See also:\n"
        "  hp2xx(1), pstoedit(1), inkscape(1), stty(1)\n";
    return t;
  }();
  return text.c_str();
}

// Works in two passes. The first takes out the table's options with their values and keeps the
// remaining words in order; the second reads the plot's own command line from those words and
// checks the combinations. Because options are gone by then, "-P --force drawing" is read as "-P
// drawing". The first mistake recorded is kept, and it turns the mode into kNoAction unless a mode
// that merely prints was asked for.
CommandLine readCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc <= 1 || argv == nullptr) return line;

  // The options of the table go wherever they stand; what remains are the
  // words of the plot's own command line, and "--" makes all that follow words.
  struct Word {
    std::string text;
    // Lets a plot whose name looks like an option be opened: "-- -P" displays the plot named "-P",
    // where a bare "-P" would lack its file.
    bool literal;  // after "--": never an option
  };
  std::vector<Word> words;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty word, since building a string from a null pointer is
    // undefined.
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (optionsEnded) {
      words.push_back({arg, true});
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasInline = false;
    const OptionEntry* option = optionNamed(arg, value, hasInline);
    if (option == nullptr) {
      words.push_back({arg, false});
      continue;
    }
    if (option->valueName == nullptr && hasInline) {
      // The mistake is noted and reading goes on, so that a --help further along is still seen and
      // wins.
      if (line.error.empty()) line.error = usageError(arg.substr(0, arg.find('=')) + " takes no value");
      continue;
    }
    if (option->valueName != nullptr && !hasInline) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        if (line.error.empty())
          line.error = usageError(arg + " needs " + option->valueName + " after it");
        continue;
      }
      // The next word is taken as the value whatever it looks like, even "--" or another option's
      // name, and the loop steps over it.
      value = argv[++i];
    }
    std::string refusal;
    // Puts an earlier mistake aside so that apply starts with an empty error and may write its
    // own. Afterwards the earlier one is put back and the newer dropped. For "--settle 0 --dialect
    // foo" the message is about --settle.
    std::swap(refusal, line.error);
    const bool applied = option->apply(line, value);
    if (!refusal.empty()) line.error = refusal;  // the first mistake is the one named
    else if (!applied) line.error = usageError(line.error);
  }

  // These modes return before the mistakes are looked at, so "kestrova --bogus --help" prints the
  // help.
  if (line.mode == RunMode::kUsage || line.mode == RunMode::kVersion ||
      line.mode == RunMode::kPorts)
    return line;
  // Anything still starting with '-' is unknown, except -P, -D, a word after "--" and a lone "-".
  // Mistakes found with the table's options were recorded in the first pass and so come before
  // this one, even if the unknown word stood earlier.
  for (const Word& w : words)
    if (!w.literal && w.text.size() > 1 && w.text[0] == '-' && !isActionOption(w.text) &&
        line.error.empty())
      line.error = usageError("unknown option \"" + w.text + "\"");
  // A plot named beside --show-settings is ignored, as are the checks below on combinations of
  // options.
  if (line.mode == RunMode::kShowSettings) {
    if (!line.error.empty()) line.mode = RunMode::kNoAction;
    return line;
  }
  // Looks at the last two words alone. "a -P b" sends b and drops a, "b" displays it, and "a b" is
  // refused because the word before the plot is no action.
  if (line.error.empty() && !words.empty()) {
    const Word& last = words.back();
    if (!last.literal && isActionOption(last.text)) {
      line.error = usageError(last.text + " needs a plot file after it");
    } else if (words.size() == 1) {
      line.mode = RunMode::kDisplay;
    } else {
      // At least two words are certain here, as the empty list and the single word were dealt with
      // above.
      const Word& before = words[words.size() - 2];
      line.option = before.text;
      if (!before.literal && equalsIgnoringCase(before.text.c_str(), "-P"))
        line.mode = RunMode::kSend;
      else if (!before.literal && equalsIgnoringCase(before.text.c_str(), "-D"))
        line.mode = RunMode::kTranslate;
      else
        line.error = usageError("one plot file at a time: \"" + before.text + "\" before \"" +
                                last.text + "\"");
    }
    line.argument = last.text;
    line.plot = pathWithoutExtension(line.argument);
    line.directory = directoryOf(line.argument);
  }
  // These start from a plain PLOTFILE, which has already set kDisplay, and turn it into their own
  // mode. "--info -P x" has kSend by now and is refused, as are --info and --optimise together.
  if (line.error.empty() && (line.options.info || line.options.optimise)) {
    if (line.mode != RunMode::kDisplay || (line.options.info && line.options.optimise))
      line.error = usageError(std::string(line.options.info ? "--info" : "--optimise") +
                              " takes one plot file");
    else if (line.options.optimise && line.options.outputPath.empty())
      line.error = usageError("--optimise needs -o OUT");
    else
      line.mode = line.options.info ? RunMode::kInfo : RunMode::kOptimise;
  }
  if (line.error.empty() && line.options.pngWidth != 0 && line.options.pngPath.empty())
    line.error = usageError("--size is the size of the --png image: give --png FILE with it");
  if (line.error.empty() && line.options.pngFit && line.options.pngPath.empty())
    line.error = usageError("--fit is for the --png image: give --png FILE with it");
  // An output named for an action that writes none is a mistake, not a detail.
  if (line.error.empty() && !line.options.outputPath.empty() &&
      (line.mode == RunMode::kSend || line.mode == RunMode::kDisplay ||
       line.mode == RunMode::kMainMenu)) {
    line.error = usageError(std::string("-o names the output of -D or --optimise; ") +
                            (line.mode == RunMode::kSend ? "-P sends the plot and writes no file"
                             : line.mode == RunMode::kDisplay && !line.options.pngPath.empty()
                                 ? "--png names its own file"
                                 : "the viewer and the menus write no file of it"));
  }
  // From here on a caller can rely on the mode alone: any mistake still standing gives kNoAction,
  // whatever mode the words had chosen.
  if (!line.error.empty()) line.mode = RunMode::kNoAction;
  return line;
}

// Goes from cheap to costly: printing modes first, then mistakes, then settings, then batch work,
// and the screens last. Each early return must stay above startTextScreen, or it would have to end
// the text screen itself.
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
  if (line.mode == RunMode::kPorts) {
    std::fputs(portListing(settings.plotterPort).c_str(), stdout);
    return 0;
  }
  // A mistake in the command line starts nothing: one line says what it was.
  if (line.mode == RunMode::kNoAction) {
    reportOnStandardError(line.error);
    return kUsageErrorStatus;
  }
  // Checked before any settings are read or plot opened, so the mistake shows up at once and not
  // after a long translation.
  if (!line.options.outputPath.empty() && isDirectory(line.options.outputPath)) {
    reportOnStandardError(usageError("-o " + line.options.outputPath +
                                     " is a directory; -o names the output file"));
    return kUsageErrorStatus;
  }
  // The user's own settings, over the record built into the program.
  std::string settingsProblem;
  // Must come before applyRunSettings. The file's record replaces the one in force, so options
  // applied earlier would be overwritten by it.
  const int userSettings = readUserSettings(settings, settingsProblem);
  if (userSettings == kUserSettingsRead) {
    setUserSettingsInForce(true);
    setSettingsSource(userSettingsPath());
  }
  // A damaged one is named (in a box when the screens are to come) and the
  // program goes on with the settings built into it.
  const bool screensToCome =
      line.mode != RunMode::kShowSettings && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (userSettings == kUserSettingsDamaged && !screensToCome && !line.options.quiet)
    reportOnStandardError("settings file " + userSettingsPath() + " ignored: " + settingsProblem);
  // The settings given for this run, over those of the record.
  std::string refusal;
  if (!applyRunSettings(line.settings, refusal)) {
    reportOnStandardError(usageError(refusal));
    return kUsageErrorStatus;
  }
  // Comes after both the user's file and the run's own settings, so the report shows what a real
  // run would use.
  if (line.mode == RunMode::kShowSettings) {
    std::fputs(settingsReport().c_str(), stdout);
    return 0;
  }
  // The actions read the global copy. It is filled here, before any runner starts, and the runners
  // add the plot's file and name to it.
  runOptions = line.options;
  if (runOptions.strict) setStrictVocabulary(true);
  // Leaves before the screens are set up, so the report goes to an untouched terminal or pipe.
  if (line.mode == RunMode::kInfo || line.mode == RunMode::kOptimise) return runPlotInsight(line);
  lendSendPlotHelpers();
  // --size and --fit lead here as well as --png, so that runPreview can refuse a combination it
  // cannot draw.
  if (!runOptions.pngPath.empty() || runOptions.pngWidth != 0 || runOptions.pngFit) return runPreview(line);
  // --quiet does not silence the main menu: its opening page and the banner at the end still
  // appear.
  const bool quiet = runOptions.quiet && line.mode != RunMode::kMainMenu;
  // Without screens, what was done is said in one line, and a long run
  // shows how far it got when standard error is a terminal to watch.
  runOptions.summary = !runOptions.quiet;
  runOptions.progressWhenLong = !runOptions.quiet && isatty(STDERR_FILENO);

  // Found now: saving defaults later replaces the program file, after which
  // the system's link to it names a deleted file.
  (void)programFilePath();
  installBreakHandler(bannerLine());
  // Sets the character type alone and comes before the text screen, since curses takes the
  // character encoding from the locale. Numbers stay in the "C" locale, so a decimal point is read
  // and written as '.' whatever the user's language.
  std::setlocale(LC_CTYPE, "");
  connectWindowKit();
  // The error box needs curses to draw on, so it is installed in that mode alone.
  if (startTextScreen() == ScreenMode::kCurses) installErrorBox();
  // The main menu is nothing but screens: without a terminal it cannot run.
  if (line.mode == RunMode::kMainMenu && !screenShown()) {
    // The text screen was started above, so it is ended before the message is written and the
    // program leaves.
    endTextScreen();
    reportOnStandardError("the main menu needs a terminal");
    return kUsageErrorStatus;
  }
  setMouseEnabled(true);
  showCursor(false);
  defineHelp(defaultHelpFilePath());
  setHelpWindow(kHelpTop, kHelpLeft, kHelpBottom, kHelpRight, Frame::kSingle, true);
  clearScreen();
  if (userSettings == kUserSettingsDamaged && screensToCome && screenShown())
    showNotice(" Settings Not Read ", shortenPath(userSettingsPath(), 66) + "\nis ignored: " +
                                          settingsProblem + ".");
  if (!quiet) showOpeningScreen();
  setHelpCategory(kMainMenuCategory);
  setDefaultDirectory();

  std::string message;
  // The status is held back until the screens are down, and a refusal comes back as text, since a
  // line written to standard error now would land on the screen about to be cleared.
  const int status = runCommandLine(line, message);

  // Program end: a clean screen, the terminal given back, the banner line.
  closeAllWindows();
  // Clearing works on the text screen and the refresh makes it visible, so both have to happen
  // before endTextScreen gives the terminal back.
  clearScreen();
  refreshScreen();
  removeErrorBox();
  endTextScreen();
  if (!quiet) {
    std::printf("%s\n", bannerLine());
    std::printf("\n\n");
    // Standard output is buffered and standard error is not; without the flush the message below
    // could appear ahead of the banner.
    std::fflush(stdout);
  }
  if (!message.empty()) reportOnStandardError(message);
  return status;
}

}  // namespace kestrova
