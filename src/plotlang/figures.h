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

// How a label's characters and lines follow each other: the extra space
// between characters and between lines (ES), in character steps and in
// lines, and the text path (DV). The path is the way the characters go from
// the label direction: 0 along it, 1 a quarter turn clockwise (down), 2 half
// round (left), 3 a quarter turn counter-clockwise (up); characters stay
// upright whatever the path. Lines follow each other a quarter turn clockwise
// from the path (down for path 0), or counter-clockwise with `reversedLines`.
// Along a horizontal path (0, 2) a character steps (1 + extraSpace) spaces
// and a line (1 + extraLine) lines; along a vertical one (1, 3) a character
// steps (1 + extraSpace) lines and a line (1 + extraLine) spaces.
struct LabelSpacing {
  double extraSpace = 0.0, extraLine = 0.0;
  int path = 0;
  bool reversedLines = false;
};
// The step from one character to the next along a horizontal path.
inline double characterStep(double width, const LabelSpacing& spacing) {
  return kSpacesPerWidth * width * (1.0 + spacing.extraSpace);
}
// The step from one character to the next along the text path, and the line
// feed from one line to the next, in the label's own frame: x along the label
// direction, y a quarter turn counter-clockwise from it.
struct LabelSteps {
  FigurePoint character, lineFeed;
};
LabelSteps labelSteps(double width, double height, const LabelSpacing& spacing);
// Where CP moves the pen, in the label's own frame: `spaces` character steps
// along the text path and `lines` lines against the line feed (up, in the
// default path).
inline FigurePoint characterPlotOffset(double spaces, double lines, const LabelSteps& steps) {
  return {spaces * steps.character.x - lines * steps.lineFeed.x,
          spaces * steps.character.y - lines * steps.lineFeed.y};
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

// One run of a label's text between line breaks, placed: CR takes the pen
// back to the start of the line, LF on by a line feed. Along any path but 0
// each character is a piece of its own, standing where the path puts it.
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
// origin point. The origins at the side the text path starts from (1 to 3
// and 11 to 13 for path 0, the top ones 3, 6, 9 and 13, 16, 19 for path 1
// down, the right ones for path 2 left, the bottom ones for path 3 up) leave
// the pen where the next character would go, level with the origin point on
// the last line (the next label of the same origin goes on from there), and
// the carriage-return point at the start of that line; every other origin
// takes the pen back to the origin point, and the carriage-return point with
// it. Along every path the origin picks its point from the box of each
// line's characters as they stand: for path 1 origin 1 is the bottom left
// corner of the column (its last character's), origin 3 the top left corner
// of its first character.
struct LabelEnd {
  FigurePoint pen;
  FigurePoint carriage;
};
// True for the origins whose labels the next one goes on from along text
// path `path` (DV): those at the side the path starts from.
bool labelOriginConcatenates(int origin, int path);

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
