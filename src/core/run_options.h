// What the command line asks of this one run beyond the action itself: an
// output path, a DXF format, replacing without asking, a dialect, quiet and
// progress. The actions read them; nothing of them is ever saved.
#pragma once

#include <string>

namespace kestrova {

struct RunOptions {
  std::string outputPath;  // -o FILE: the output's path; "" = the name derived from the plot
  int binaryDxf = -1;      // --binary 1, --ascii 0, -1 = the setting
  bool force = false;      // --force: replace an existing output without asking
  char dialectLetter = 0;  // --dialect: interface letter 'H', 'D' or 'S'; 0 = the plotter's
  bool quiet = false;      // -q: no opening page, no banner, no summary line
  bool progress = false;   // --progress: a one-line percentage on standard error
  bool strict = false;     // --strict: the dialect tables' vocabulary alone
  std::string pngPath;     // --png FILE: draw the plot into this PNG instead of showing it
  int pngWidth = 0, pngHeight = 0;  // --size WxH; 0 = the Screen Type's mode size
};

// The options of the run; the defaults until the command line sets them.
extern RunOptions runOptions;

}  // namespace kestrova
