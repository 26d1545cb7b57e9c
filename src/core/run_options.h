// What the command line asks of this one run beyond the action itself: an
// output path, a DXF format, replacing without asking, a dialect, quiet and
// progress. The actions read them; nothing of them is ever saved.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

struct RunOptions {
  std::string outputPath;  // -o FILE: the output's path; "" = the name derived from the plot
  int binaryDxf = -1;      // --binary 1, --ascii 0, -1 = the setting
  bool force = false;      // --force: replace an existing output without asking
  char dialectLetter = 0;  // --dialect: interface letter 'H', 'D' or 'S'; 0 = the plotter's
  bool quiet = false;      // -q: no opening page, no banner, no summary line
  bool progress = false;   // --progress: a one-line percentage on standard error, from the start
  bool strict = false;     // --strict: the dialect tables' vocabulary alone
  bool progressWhenLong = false;  // the same for runs that last (standard error a terminal)
  bool summary = false;    // a finished action says what it did on standard error
  // The plot file named on the command line, read as given: set when its
  // own extension names a file and the selected plot with the Plot File
  // Extension names none. Holds for `plotOf` (the selected plot it was set for).
  std::string plotFile, plotOf;
  std::string pngPath;     // --png FILE: draw the plot into this PNG instead of showing it
  int pngWidth = 0, pngHeight = 0;  // --size WxH; 0 = the Screen Type's mode size
  bool pngFit = false;              // --fit: the whole drawing, not the page
  // The plot report and the pen-travel optimiser.
  bool resume = false;    // --resume: with -P, go on from where the plot's last send stopped
  bool info = false;      // --info: report the plot on standard output
  bool json = false;      // --json: the report as JSON
  bool optimise = false;  // --optimise: write the plot with less pen-up travel (-o names it)
  // --settle S: how long a file in the watched directory must stand unchanged,
  // with no writer, before continuous plotting sends it; -1 = the built-in 1 s.
  int64_t settleMilliseconds = -1;
};

// The options of the run; the defaults until the command line sets them.
extern RunOptions runOptions;

// The file the selected plot opens: the command line's plot file as given
// (see RunOptions::plotFile) while it is still the selected one, else the
// selected plot with the Plot File Extension, found in any case.
std::string selectedPlotFile();

// For a plot file named `argument` whose selected plot is `plot`: `argument`
// itself when it has an extension and `plot` with the Plot File Extension is
// no file (so that a missing plot is named as the user typed it); "" when the
// usual rule holds.
std::string plotFileAsGiven(const std::string& argument, const std::string& plot);
}  // namespace kestrova
