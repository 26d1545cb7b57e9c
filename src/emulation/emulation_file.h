// The emulation file KESTRV.EMU: the plotter definitions a user can choose
// from, one a line, beside the program. Loading checks every line and reports
// each bad one with its line number; a definition entered on screen is added
// as a new last line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_record.h"

namespace kestrova {

constexpr const char* kEmulationFileName = "KESTRV.EMU";
// Lines are read in pieces of at most this many characters; the rest of a
// longer line is read as the next line.
constexpr int kEmulationPieceLength = 119;
// The longest model and size texts a definition can hold.
constexpr int kModelLength = sizeof(PlotterDefinition::model) - 1;
constexpr int kSizeLength = sizeof(PlotterDefinition::paperSize) - 1;

// The emulation file's path: KESTRV.EMU in the user's own directory (see
// userConfigDirectory) when it is there, else in the program's directory, unless a
// test has pointed it elsewhere with setEmulationFilePath ("" = back to that).
std::string emulationFilePath();
void setEmulationFilePath(const std::string& path);

// The valid definitions of a file, in file order, and the position of the one
// that matches the settings record's plotter (model, size, interface and
// rotation; the last match counts; 0 when none matches).
struct EmulationList {
  std::vector<PlotterDefinition> definitions;
  int current = 0;
};

// Reads one definition line (no line end) into `definition`. Returns nullptr
// when it is valid, else the reason the error message gives ("Interface code
// bad", "Too few parameters", ...). A DM/PL line takes its range corners as
// its scaling points, whatever it gave.
const char* readEmulationLine(const std::string& line, PlotterDefinition& definition);

// Load emulations: reads the file at `path` into `list` and returns the count
// of valid definitions. A file that cannot be opened shows error 15 and gives
// 0; each bad line shows error 23 with its reason and line number (comment
// lines, which start with '!', are counted) and is left out.
int loadEmulations(const std::string& path, EmulationList& list);

// Reads "X,Y" as the C library's scanner reads "%ld,%ld": white space before
// each number is skipped, values wrap to 32 bits, and reading stops at the
// first part missing. Returns how many numbers were read (0, 1 or 2); a
// number not read is left as it was.
int readCoordinatePair(const std::string& text, int32_t& x, int32_t& y);

// The line that stands for `definition` in the file, without its line end:
// the twelve fields separated by single spaces.
std::string emulationLine(const PlotterDefinition& definition);

// Append emulation: adds `definition` as the new last line of the file at
// `path` (a last line without a line end gets one first; a missing file is
// created). The status window shows "Saving new plotter... " meanwhile. The
// file is replaced whole or not at all; on failure shows error 9 with the
// path and returns false.
bool appendEmulation(const std::string& path, const PlotterDefinition& definition);

// The file a new definition is added to: emulationFilePath(), unless that is
// the program's own file and cannot be written (installed system-wide, or
// read-only, whoever the user is): then a copy of it in the user's own
// directory, made now with all its lines, which is read from then on. The
// program's file when no copy can be made (appending then reports why).
std::string emulationFileForAdding();

}  // namespace kestrova
