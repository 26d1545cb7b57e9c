// The entry point: start-up, the command line and its run modes, program end.
// One action named on the command line runs and the program ends; without
// arguments the main menu runs. The exit status says whether it did as asked.
#pragma once

#include <string>

namespace kestrova {

enum class RunMode {
  kMainMenu,   // no argument
  kDisplay,    // one argument: a plot file
  kSend,       // "-P" before the plot file
  kTranslate,  // "-D" before the plot file
  kNoAction,   // any other option before the plot file: nothing is done
  kUsage,      // "--help" as the one argument
  kVersion,    // "--version" as the one argument
};

// What the command line asks for. Only the last two arguments count.
struct CommandLine {
  RunMode mode = RunMode::kMainMenu;
  std::string option;     // the next-to-last argument as given, when there are two or more
  std::string argument;   // the plot file as given (the last argument)
  std::string plot;       // the selected plot: the argument without its extension, case kept
  std::string directory;  // the default directory: the argument's directory ("" = current)
};

// Examines the command line (argv[0] is the program's own path).
CommandLine readCommandLine(int argc, const char* const* argv);

// Runs the whole program for the given command line; returns the exit status:
// 0 when the asked action did what was asked (or the main menu was left),
// 1 when it reported an error, was refused or is not available; Ctrl-C ends
// the program with 130 from the break handler.
int runProgram(int argc, char** argv);

// The banner line: product name and version.
const char* bannerLine();

// The text "kestrova --help" prints: the command line and the environment
// variables the program reads.
const char* usageText();

}  // namespace kestrova
