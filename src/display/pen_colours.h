// The colours the display draws pens in: those the colour settings give,
// unless the plot sets a pen's colour itself (PC, NP's palette of HP-GL/2,
// and the palette its PCL sets: simple colour, CID and the colour indices),
// every colour made legible on the Graphics Background (a pen that would be
// nearly invisible on it, such as dark grey on black, takes the nearest colour
// of the screen that stands out from it).
#pragma once

#include <cstdint>

#include "plotlang/plot_wrappers.h"

namespace kestrova {

// Forgets the colours the plot set (the start of a drawing, IN).
void resetPlotPenColours();
// NP: the plot's palette of `count` pens takes HP-GL/2's default colours
// (0 white, 1 black, 2 red, 3 green, 4 yellow, 5 blue, 6 magenta, 7 cyan, over again).
void setDefaultPalette(int count);
// PC: pen `pen` (0..255) in the colour (r, g, b), each 0..255; without a
// colour the pen goes back to its default (the palette's, else the setting's).
// The numbers are read through the colour range that CR set.
void setPlotPenColour(int pen, double r, double g, double b);
void resetPlotPenColour(int pen);
// CR: the numbers of black and white for red, green and blue in turn (`v`, `n`
// of them), for the PC commands that follow; none, or a range of no width,
// is the default 0 to 255. IN puts the default back.
void setColourRange(const double* v, int n);

// The palette a plot's PCL sets, for the wrapper reader: a new palette of
// the plot's, an entry of it, or (ESC E) the colour settings' pens again.
// Simple colour's palette is fixed: PC and NP leave it as it is, as the PCL
// colour indices do, until IN or a new palette.
PclPalette& plotPclPalette();
bool plotPaletteFixed();
// True once after each change the PCL palette made (the pen in use may
// have changed colour).
bool takePclPaletteChange();

// The screen colour pen `pen` draws in now, legible on the background.
int displayPenColour(int32_t pen);

// `colour` if it stands out from the Graphics Background (a contrast of 3 to
// 1 or more), else the screen's nearest colour that does. Pen 0 (no pen on a
// plotter) keeps the colour set for it.
int legibleColour(int colour);

}  // namespace kestrova
