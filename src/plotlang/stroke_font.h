// The label font as a pen draws it: one single-stroke glyph for every
// printable ASCII character (32 to 126), in the plotter's character cell.
// Glyph points are in cell units: x from 0 to 1 across the character width,
// y from 0 (the baseline) to 1 (the top of a capital) up the character
// height, descenders down to -1/3. A character space (the step from one
// character to the next) is 1.5 widths, as the layout takes it.
#pragma once

#include <cstddef>

#include "plotlang/figures.h"

namespace kestrova {

// The strokes of character `c` in cell units; `count` receives how many.
// Characters without a glyph (blanks, controls, bytes above 126) have none.
const FigureSegment* glyphStrokes(unsigned char c, std::size_t& count);

}  // namespace kestrova
