// "-P PLOT --resume": the plot's last interrupted send goes on from the last
// pen-up before the point the plotter surely reached, with the state that
// governs the rest sent first.
#pragma once

namespace kestrova {

// With --resume, the selected plot resumed (a plot without a record of an
// interrupted send is refused, one without a pen-up to start from goes out
// whole); without it, Send plot as always. 1 when the plot went out.
int sendOrResumeSelectedPlot();

// The main menu's Send: for a plot whose last send was interrupted, asks
// whether to resume it; then Send plot, resumed or whole.
int sendSelectedPlotOfferingResume();

}  // namespace kestrova
