// The viewer: shows the selected plot on the graphics screen and lets the
// user pan, zoom, drag a zoom window or a pan with the mouse, go back a view,
// read the help overlay, and leave with a zoomed DXF or a zoomed plot.
#pragma once

namespace kestrova {

// The main menu's "Display Plot on Screen" and the command line's plain plot
// argument: opens the selected plot with the Plot File Extension and runs the
// viewer until the user leaves. 1 when it did what was asked (shown, and a
// zoomed output asked for was made), 0 after a reported error.
int displayPlotFile();

// The help category of the graphics screen.
constexpr int kViewerHelpCategory = 52;

}  // namespace kestrova
