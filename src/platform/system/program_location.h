// Where the program stands: its own file (where the settings record is saved),
// the directory beside it that holds the data files (KESTRV.HLP, KESTRV.EMU,
// KESTRV.PDL), and the current directory that the default directory starts as.
#pragma once

#include <string>

namespace kestrova {

// The program file's absolute path, read from /proc/self/exe at the first call
// and kept: call it once at start-up, because after the program file has been
// replaced (saving defaults) the link names a deleted file. "" when unknown.
const std::string& programFilePath();

// The program file's directory with a trailing '/'; "" when unknown.
std::string programDirectory();

// The path of a data file that stands beside the program file.
std::string dataFilePath(const char* name);
// The user's own directory for Kestrova, with a trailing '/':
// $XDG_CONFIG_HOME/kestrova/, else $HOME/.config/kestrova/ (each only when
// it is an absolute path); "" when neither names one.
std::string userConfigDirectory();
// A data file a user may keep their own copy of (KESTRV.EMU, KESTRV.PDL):
// the one in userConfigDirectory() when it is there, else dataFilePath(name).
std::string userOrDataFilePath(const char* name);

// The current directory with a trailing '/'; "" when it cannot be read.
std::string currentDirectory();

}  // namespace kestrova
