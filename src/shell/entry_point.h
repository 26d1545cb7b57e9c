// The entry point: start-up, the command line and its run modes, program end.
#pragma once

namespace kestrova {

// Runs the whole program for the given command line; returns the exit status.
int runProgram(int argc, char** argv);

// The banner line: product name and version.
const char* bannerLine();

}  // namespace kestrova
