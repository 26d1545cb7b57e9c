// The pen-travel optimiser: a plot written again, in its own dialect, with
// the same strokes drawn in an order that lifts the pen less and moves it
// less with the pen up. The plot is read by the translation interpreter as a
// clipped plot run with nothing clipped, so everything but the strokes is
// written as the clipped plot writer writes it; the strokes between two
// other commands are held back and written per pen, the pens in an order
// that needs the fewest changes, the strokes of each pen in nearest-neighbour
// order from a spatial index, then shortened by 2-opt within a time budget.
#pragma once

#include <cstdint>
#include <vector>

#include "plotlang/figures.h"
#include "plotlang/plot_stream.h"
#include "translate/output_sink.h"

namespace kestrova {

struct TravelOptions {
  bool reverse = true;          // a stroke may be drawn from its other end
  double joinTolerance = 0.0;   // plotter units: a gap this short is drawn, not lifted over
  double budgetSeconds = 0.25;  // for the improvement pass of one plot
};

// A run of strokes drawn with the pen down, end to start: what the optimiser
// orders. Exposed for the tests and the viewer.
struct TravelChain {
  PlotPoint start, end;
};

// The order in which to draw `chains` from `from`: the index of each chain in
// drawing order and whether it is drawn reversed (only with options.reverse).
// Nearest neighbour from a grid of the chain ends, then 2-opt moves within a
// window while the budget (seconds, from options) lasts. Never longer in
// pen-up travel than the chains in their given order.
struct TravelStep {
  uint32_t chain;
  bool reversed;
};
std::vector<TravelStep> orderChains(const std::vector<TravelChain>& chains, PlotPoint from,
                                    const TravelOptions& options, double budgetSeconds);

// The pen-up travel of drawing `chains` in `order` from `from`, plotter units.
double travelOf(const std::vector<TravelChain>& chains, const std::vector<TravelStep>& order,
                PlotPoint from);

// Reads `stream` from its start with the selected plotter definition and
// writes it to `out` with its strokes reordered. 1 on success; 0 when reading
// stopped at an unrecognised command (error 18 has been shown; `out` then
// holds what was written up to it).
int optimisePlot(PlotStream& stream, OutputSink& out, const TravelOptions& options);

}  // namespace kestrova
