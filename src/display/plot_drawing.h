// The drawing the display interpreter does on the graphics screen: pen
// strokes clipped to the view (thin, in the current line style, or thick,
// pixel by pixel), and circles, arcs and label text placed where the screen
// mapping puts them, however far outside the screen a zoomed view takes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plotlang/interpreter_state.h"

namespace kestrova {

// The drawing's own steps take their points before the pan (the screen
// mapping's plotPointUnpanned) and pan them here, so that a display list that
// keeps the steps can take them again for another pan. While a list records
// (recordDrawingInto), every step below that takes such a point, sets the
// colour, the line style or the thickness, is kept in it.
class DisplayList;
// Where the steps are recorded from now on; nullptr: nowhere.
void recordDrawingInto(DisplayList* list);
// The recording, where one is made, given up: the drawing draws what a list
// could not take again at another pan.
void abandonRecording();
// Where the steps report the ink they lay and the pen's moves (the drawing
// survey); nullptr: nowhere.
class DrawingSurvey;
void surveyDrawingInto(DrawingSurvey* survey);

// A pen stroke to `to` from the current screen position, when the pen is
// down: clipped to the clip window, then drawn thin or thick. The current
// screen position becomes `to`'s pixel in any case.
void drawSegment(UnpannedPoint to);
// The current screen position put at `at`'s pixel, nothing drawn.
void setScreenPosition(UnpannedPoint at);
// A stroke of a figure from `from` to `to`, drawn whatever the pen flag (an
// edge, a fill line); the pen and its position stay.
void drawStroke(UnpannedPoint from, UnpannedPoint to);
// The clip window: the screen, or the screen met with the box of the screen
// points of the input window's corners `a` and `b`.
void setScreenClip();
void setScreenClip(UnpannedPoint a, UnpannedPoint b);
// The interpreter has just computed the line thickness (of a selected pen,
// or after a pen width): a display list keeps it.
void lineThicknessSet();
// The drawing reads the carriage-return point (a carriage return before any
// label or move has set it takes the one the drawing before it left).
void carriagePointRead();
// A circle of `radius` pixels around the current screen position.
void drawCircleAtPosition(int32_t radius);
// The arc of a drawing pen about `centre` from `start` to `end` degrees, its
// radius from the current screen position: one pixel when that is 0.
void drawArcAboutPosition(UnpannedPoint centre, int32_t start, int32_t end);
// A piece of label text with the bottom left corner of its first character at
// `at` (or the current screen position), `quarterTurns` from the right,
// `height` pixels high drawn in `scale`-times magnified characters; a line
// for the text where it is too small to read (scale 0).
void drawLabelPiece(UnpannedPoint at, const char* text, std::size_t length, int quarterTurns,
                    float height, int32_t scale);
void drawLabelAtPosition(const char* text, std::size_t length, int quarterTurns, float height,
                         int32_t scale);

// What the steps draw with, in pixels of the current view.
// A stroke from the current screen position to (sx, sy) when the pen is
// down, clipped to the clip window; the position moves there in any case.
void drawScreenSegment(int32_t sx, int32_t sy);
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
// A line between any two points of the screen, in doubles, cut to the screen
// before it is drawn (the ends may lie far outside it), in the current colour
// and line style.
void drawClippedLine(double x1, double y1, double x2, double y2);
// Label text in the 8x8 font magnified `scale` times, in the current colour:
// its baseline starts at (x, y) and runs `quarterTurns` quarter turns
// counter-clockwise from the right (0 left to right, 1 reading upward, 2
// upside down, 3 reading downward), the characters standing on it.
void drawPlotText(int32_t x, int32_t y, const char* text, std::size_t length, int quarterTurns,
                  int scale);

}  // namespace kestrova
