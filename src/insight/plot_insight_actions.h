// The command-line actions of the plot report and the pen-travel optimiser:
// the report of the selected plot on standard output (text or JSON), and the
// optimised plot written to the run's output path.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "insight/plot_report.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

// Opens the plot file at `path` for reading; false after the error is shown
// (error 0 for a file that does not exist, error 29 for one that cannot be read).
bool openPlotFile(PlotStream& stream, const std::string& path);

// kestrova --info [--json] PLOT: the report of the selected plot on standard
// output. 1 when the plot was read to its end.
int printPlotInformation();

// kestrova --optimise -o OUT PLOT: the selected plot written to OUT with its
// strokes reordered (through a temporary file, renamed when complete; an OUT
// that exists is replaced only with --force), then on standard output what
// it saved: "pen-up travel 41.2 m → 6.3 m, lifts 18,776 → 9,102, estimated
// 2 h 10 min → 1 h 22 min". 1 when OUT was written.
int optimiseSelectedPlot();

// Lends Send plot (and so continuous plotting) the optimised copy of a plot,
// as the Optimise Pen Travel setting asks, and the line of the report in its
// confirmation box with the estimated time for its progress.
void lendSendPlotHelpers();

// The pen-up moves of `stream` once its pen travel is optimised (plotter
// units on the paper), and the line of what that saves; false when the plot
// cannot be read to its end.
bool optimisedPenUpMoves(PlotStream& stream, std::vector<std::pair<PlotPoint, PlotPoint>>& moves,
                         std::string& savings);

// That line for a plot's report before and after.
std::string savingsLine(const PlotReport& before, const PlotReport& after);

}  // namespace kestrova
