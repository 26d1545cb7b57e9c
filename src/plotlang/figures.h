// Figures as a plotter draws them, the same for both interpreters: where the
// lines of a label stand for each label origin, arcs and circles as chords at
// the chord tolerance, Bezier curves as chords, and the hatch lines of a fill.
// Pure geometry in doubles: the callers choose the units (user units, plotter
// units) and map the points themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova {

struct FigurePoint {
  double x, y;
};
struct FigureSegment {
  FigurePoint a, b;
};
// A point in whole plotter units.
struct PlotPoint {
  int32_t x, y;
};

// ---- Labels -------------------------------------------------------------

// A character space is 1.5 character widths and a line 2 character heights
// (the plotter's character cell); CP and the pen after a label move by them.
constexpr double kSpacesPerWidth = 1.5;
constexpr double kLinesPerHeight = 2.0;

// Extra space between characters and between lines (ES), in character
// spaces and in lines: the step from one character to the next is
// (1 + extraSpace) spaces, from one line to the next (1 + extraLine) lines.
struct LabelSpacing {
  double extraSpace = 0.0, extraLine = 0.0;
};
inline double characterStep(double width, const LabelSpacing& spacing) {
  return kSpacesPerWidth * width * (1.0 + spacing.extraSpace);
}
inline double lineStep(double height, const LabelSpacing& spacing) {
  return kLinesPerHeight * height * (1.0 + spacing.extraLine);
}

// The label origin (LO) table: 1 to 9 place the origin point at the left,
// centre or right (1-3, 4-6, 7-9) and at the bottom, middle or top (1, 4, 7;
// 2, 5, 8; 3, 6, 9) of the label; 11 to 19 the same, with the label moved
// away from the point by half a character width and half a character height
// (none for 15). Any other code reads as 1.
struct LabelAlignment {
  int horizontal;  // 0 left, 1 centre, 2 right
  int vertical;    // 0 bottom (the baseline), 1 middle, 2 top
  int awayX;       // -1, 0 or 1 half character widths for 11 to 19
  int awayY;       // -1, 0 or 1 half character heights
};
LabelAlignment labelAlignment(int origin);

// Where a line of `characters` characters starts (its baseline's left end)
// measured from the label origin point, along the label direction (`along`)
// and across it (`across`, upward), in the units of `width` and `height`.
// The line is (characters - 1) character steps and one width long.
FigurePoint labelLineStart(int origin, int characters, double width, double height,
                           const LabelSpacing& spacing = {});

// The origin point of line `line` (0 the first) of a label: each line break
// moves down one line from the carriage-return point.
inline double labelLineDrop(int line, double height, const LabelSpacing& spacing = {}) {
  return -line * lineStep(height, spacing);
}

// One run of a label's text between line breaks, placed: CR takes the pen
// back to the start of the line, LF down one line.
struct PlacedLabelPiece {
  std::size_t from, length;  // bytes of the text
  int line;                  // 0 the first line
  bool wholeLine;            // the piece is its line, from the line's start
  FigurePoint at;            // start of its baseline, from the label origin point
  FigurePoint align;         // the point the label origin aligns to on its line
};
// The label direction in degrees for a run and rise (DI): atan(rise / run),
// turned half round for a negative run; 90 for a run of 0 and a positive
// rise, 270 for any other.
float labelAngle(float run, float rise);

// Where the pen and the carriage-return point stand after a label, from its
// origin point. Origins 1 to 3 and 11 to 13 leave the pen where the next
// character would go, level with the origin point on the last line (the next
// label of the same origin goes on from there), and the carriage-return point
// at the start of that line; every other origin takes the pen back to the
// origin point, and the carriage-return point with it.
struct LabelEnd {
  FigurePoint pen;
  FigurePoint carriage;
};
// True for the origins whose labels the next one goes on from.
bool labelOriginConcatenates(int origin);

// Lays out label text for a label origin, character width and height and a
// direction in degrees (all offsets turned by it); `end` as above.
void layoutLabel(const char* text, std::size_t length, int origin, double width, double height,
                 double directionDegrees, const LabelSpacing& spacing,
                 std::vector<PlacedLabelPiece>& pieces, LabelEnd& end);
inline void layoutLabel(const char* text, std::size_t length, int origin, double width,
                        double height, double directionDegrees,
                        std::vector<PlacedLabelPiece>& pieces, LabelEnd& end) {
  layoutLabel(text, length, origin, width, height, directionDegrees, LabelSpacing{}, pieces, end);
}

// ---- Arcs and circles -----------------------------------------------------

// The chord angle in degrees for a curve of `radius`: `tolerance` is the
// command's chord tolerance (an angle, or with `byDeviation` the greatest
// distance between chord and curve, in the radius' units); a negative
// tolerance means none was given (5 degrees). Held within 0.5 to 180 degrees
// (CT distances: within 0.5 to 45).
double chordAngle(double tolerance, bool byDeviation, double radius);

// Appends the points of an arc about `centre` of `radius` from `startDegrees`
// (counter-clockwise from +X) through `sweepDegrees` (negative: clockwise):
// the start point first, then one point per chord of at most `chordDegrees`,
// the last exactly at the end. A sweep beyond a full turn stops at one turn.
void appendArcPoints(std::vector<FigurePoint>& out, FigurePoint centre, double radius,
                     double startDegrees, double sweepDegrees, double chordDegrees);

// The centre of the circle through three points, false when they lie on a
// line (or two coincide).
bool circleThrough(FigurePoint a, FigurePoint b, FigurePoint c, FigurePoint& centre);

// Appends the points of a cubic Bezier curve from p0 (not appended) to p3
// (appended last), chords short enough that the curve departs from them by
// well under a plotter unit at plotter-unit scale.
void appendBezierPoints(std::vector<FigurePoint>& out, FigurePoint p0, FigurePoint p1,
                        FigurePoint p2, FigurePoint p3);

// ---- Fills ----------------------------------------------------------------

// The hatch lines of a polygon made of closed `rings` (the last point of a
// ring joins its first): lines `spacing` apart at `angleDegrees` through
// `anchor`, kept where they lie inside by the even-odd rule (or the non-zero
// winding rule). At most kMaxHatchLines lines are made; a finer spacing is
// widened to stay within it.
constexpr int kMaxHatchLines = 20000;
void hatchPolygon(const std::vector<std::vector<FigurePoint>>& rings, double spacing,
                  double angleDegrees, bool nonZeroWinding, FigurePoint anchor,
                  std::vector<FigureSegment>& out);

}  // namespace kestrova
