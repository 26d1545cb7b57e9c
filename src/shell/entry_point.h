// The entry point: start-up, the command line and its run modes, program end.
// One action named on the command line runs and the program ends; without
// arguments the main menu runs. The exit status says whether it did as asked.
#pragma once

#include <string>

#include "core/run_options.h"
#include "shell/run_settings.h"

namespace kestrova {

enum class RunMode {
  kMainMenu,   // no argument
  kDisplay,    // one argument: a plot file
  kSend,       // "-P" before the plot file
  kTranslate,  // "-D" before the plot file
  kNoAction,   // a usage error (unknown option, missing value): nothing is done
  kUsage,      // "--help" or "-h" anywhere
  kVersion,    // "--version" anywhere
  kPorts,      // "--ports" anywhere: the plotter ports and their devices
  kInfo,       // "--info" with one plot file: its report on standard output
  kOptimise,   // "--optimise" with one plot file: it written with less pen-up travel
  kShowSettings,  // "--show-settings" anywhere: the settings in force and their sources
};

// What the command line asks for. The options of the option table may stand
// anywhere; of the remaining words only the last two count, as they always
// have: the plot file last, before it "-P" or "-D" in either case.
struct CommandLine {
  RunMode mode = RunMode::kMainMenu;
  std::string option;     // the word before the plot file as given, when there is one
  std::string argument;   // the plot file as given (the last word)
  std::string plot;       // the selected plot: the argument without its extension, case kept
  std::string directory;  // the default directory: the argument's directory ("" = current)
  std::string error;      // with kNoAction: what was wrong, one line
  RunOptions options;     // what the option table's options asked for
  RunSettings settings;   // the settings the options give for this run
};

// Examines the command line (argv[0] is the program's own path).
CommandLine readCommandLine(int argc, const char* const* argv);

// Exit status of a usage error (an unknown option, a missing value).
constexpr int kUsageErrorStatus = 2;

// Runs the whole program for the given command line; returns the exit status:
// 0 when the asked action did what was asked (or the main menu was left),
// 1 when it reported an error, was refused or is not available, 2 for a usage
// error (nothing started); a signal (Ctrl-C, SIGTERM, SIGHUP) ends the program
// from the break handler with 128 + its number.
int runProgram(int argc, char** argv);

// The banner line: product name and version.
const char* bannerLine();

// The text "kestrova --help" prints: the command line, every option of the
// option table, and the environment variables the program reads.
const char* usageText();

}  // namespace kestrova
