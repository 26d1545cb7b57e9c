// The drawing the display interpreter does on the graphics screen: pen
// strokes clipped to the view (thin, in the current line style, or thick,
// pixel by pixel), and circles, arcs and label text placed where the screen
// mapping puts them, however far outside the screen a zoomed view takes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

// A pen stroke to the screen point (sx, sy) from the current screen position,
// when the pen is down: clipped to the clip window, then drawn thin or thick.
// The current screen position becomes (sx, sy) in any case.
void drawSegment(int32_t sx, int32_t sy);

// A line `lineThickness` pixels wide across its main direction, set pixel by
// pixel in the current colour; line styles do not apply.
void drawThickLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The line styles of the line-type command.
enum class PlotLineStyle { kSolid, kDotted, kPattern };
void setPlotColour(int colour);
void setPlotLineStyle(PlotLineStyle style, uint16_t pattern = 0xFFFF);
int plotMaxColour();  // the graphics mode's highest colour number

// A circle of `radius` pixels around (cx, cy) in the current colour; nothing
// when no part of it can touch the screen.
void drawPlotCircle(int32_t cx, int32_t cy, int32_t radius);
// An arc from `start` to `end` degrees counter-clockwise (0 = right).
void drawPlotArc(int32_t cx, int32_t cy, int32_t start, int32_t end, int32_t radius);
void drawPlotPixel(int32_t x, int32_t y);
// A thin line in the current colour and style, clipped to the screen.
void drawPlotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Label text in the 8x8 font magnified `scale` times, in the current colour:
// its baseline starts at (x, y) and runs `quarterTurns` quarter turns
// counter-clockwise from the right (0 left to right, 1 reading upward, 2
// upside down, 3 reading downward), the characters standing on it.
void drawPlotText(int32_t x, int32_t y, const char* text, std::size_t length, int quarterTurns,
                  int scale);

}  // namespace kestrova
