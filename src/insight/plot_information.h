// "Plot Information" of the main menu: the report of the selected plot in a
// window of its own, one screen, until a key is pressed.
#pragma once

namespace kestrova {

// Reads the selected plot (errors through the error box) and shows its report.
void showPlotInformation();

}  // namespace kestrova
