// The command-line actions of the plot report and the pen-travel optimiser:
// the report of the selected plot on standard output (text or JSON), and the
// optimised plot written to the run's output path.
#pragma once

#include <string>

#include "plotlang/plot_stream.h"

namespace kestrova {

// Opens the plot file at `path` for reading; false after the error is shown
// (error 0 for a file that does not exist, error 29 for one that cannot be read).
bool openPlotFile(PlotStream& stream, const std::string& path);

// kestrova --info [--json] PLOT: the report of the selected plot on standard
// output. 1 when the plot was read to its end.
int printPlotInformation();

}  // namespace kestrova
