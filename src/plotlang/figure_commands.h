// What the display and the translation interpreter do alike with the
// figure and setting commands beyond the pen strokes: polygon mode's buffer,
// the lines a plotter fills a polygon with, the fill type, pen width and
// label terminator settings, and the points of rectangles, wedges, arcs and
// Bezier curves. Each interpreter reads the parameters and draws the result
// its own way (strokes on the screen, DXF entities, a clipped plot); the
// points they draw are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plotlang/figures.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

struct PlotSegment {
  PlotPoint a, b;
};
using Rings = std::vector<std::vector<FigurePoint>>;

// A point in user units to plotter units.
inline PlotPoint userPointToPlotter(FigurePoint u) {
  return {userToPlotter(kAxisX, u.x), userToPlotter(kAxisY, u.y)};
}
// A point in plotter units held as doubles, rounded to the nearest unit.
PlotPoint roundedPoint(FigurePoint p);
// A length in user units along X in plotter units (radii, spacings).
double lengthInPlotterUnits(double length);

// ---- Polygon mode (PM, EP, FP) ---------------------------------------------

// The rings (sub-polygons) recorded while polygon mode is on, in plotter
// units: the first starts at the pen, every move adds a vertex to the ring,
// pen up or down (a fill is bounded by them all; only pen-down moves are
// edges), and after PM1 the next point starts another ring with the pen up.
// At most 10000 rings of 100000 points are kept.
class PolygonBuffer {
 public:
  bool active() const { return active_; }
  // PM: 0 starts recording afresh; 1 closes the ring (the next point starts
  // another); 2 closes it and ends polygon mode. A ring counts as closed for
  // its edges only when the pen was down as it was closed.
  void setMode(int mode, bool penDown);
  // The pen going from `from` to `to` while recording.
  void record(bool penDown, PlotPoint from, PlotPoint to);
  // IN: nothing recorded, not recording.
  void reset();
  const Rings& rings() const { return rings_; }
  // The strokes EP draws: every ring's edges, the closing edge of the closed ones.
  void edges(std::vector<PlotSegment>& out) const;

 private:
  bool active_ = false;
  bool newRing_ = true;    // the next point starts a ring
  bool startAtPen_ = true;  // ...and the pen's place is its first vertex (after PM0)
  Rings rings_;
  std::vector<std::vector<bool>> down_;  // per vertex: the move to it was drawn
  std::vector<bool> closed_;
};

// ---- Fills and settings -----------------------------------------------------

// The lines a plotter fills `rings` (plotter units) with, appended to `out`:
// hatching (FT3, FT4 crossed) at the fill spacing and angle, or for a solid
// fill lines a pen width of the selected pen apart.
void fillLines(const Rings& rings, std::vector<PlotSegment>& out);

// IW with its `n` parameters: the window's corners in user units while
// scaling is on (plotter units otherwise), held in plotter units from here
// on; fewer than four numbers take the window away.
void setInputWindow(const double* values, int n);
// After IP: an input window given in user units moves with P1 and P2. True
// when it moved.
bool inputWindowFollowsScalingPoints();

// LT's pattern length and mode after the type (`n` of them, up to two):
// kept for the line type; a length of 0 or less changes nothing.
void setLinePattern(const double* values, int n);

// FT with its `n` parameters (type, spacing in user units, angle).
void setFillType(const double* values, int n);

// PW with its `n` parameters: millimetres (or per cent of the P1-P2
// diagonal after WU1); without a pen every pen; without a width 0.35 mm.
// The caller then sets the selected pen's line thickness in its own form.
void setPenWidths(const double* values, int n);

// DT's parameters after the mnemonic: the terminator ("DT;" alone restores
// the default one) and HP-GL/2's terminator mode (0: the terminator is
// drawn as the label's last character). False only when the file ended
// first (nothing changes).
bool readLabelTerminator(PlotStream& stream, Dialect dialect);

// The extra space between characters and lines (ES) and the text path (DV)
// now in force.
inline LabelSpacing labelSpacing() {
  return {interpreter.extraSpace, interpreter.extraLine, interpreter.textPath,
          interpreter.textLinesReversed};
}
// SL and ES with their `n` parameters: without them none.
void setLabelSlant(const double* values, int n);
void setExtraSpace(const double* values, int n);
// DV with its `n` parameters (path, line): without them path 0, line 0; a
// path beyond 0 to 3 or a line beyond 0 or 1 is held to the nearest.
void setTextPath(const double* values, int n);

// DR with its `n` parameters: the label direction of a run and a rise in per
// cent of the distance from P1 to P2 on each axis (P1 and P2 as they stand).
void setRelativeDirection(const double* values, int n);

// A DM/PL label's S option gives the height; the width follows it.
constexpr float kWidthPerHeight = 114.0f / 150.0f;

// The DM/PL options group that may follow a label mnemonic, "(" options ")",
// each option a letter and perhaps a number, separated by commas: S sets the
// character height (the number times 7 plotter units) and the width with it,
// X and Y together the label direction (as DI's run and rise). A byte other
// than "(" is left in the stream. `raw`, when given, receives the group's
// bytes as read.
void readDmplLabelOptions(PlotStream& stream, std::string* raw = nullptr);

// ---- Figures ----------------------------------------------------------------

// An arc's sweep as the arc commands take it: whole degrees in 16 bits.
int16_t arcSweep(double degrees);
// Where the pen ends after an arc of `sweep` degrees about `centre` (user
// units): the pen turned about the centre, on whole units when the centre
// and the pen stand on whole units.
FigurePoint arcEndPoint(FigurePoint centre, int16_t sweep);
// The chords of an arc in plotter units about `centre` of radius `r` from
// `startDegrees` through `sweep`, rounded; the start point left out.
void arcChordPoints(PlotPoint centre, int32_t r, double startDegrees, int16_t sweep,
                    double tolerance, std::vector<PlotPoint>& out);

// A whole circle's chords in plotter units about `centre` of radius `r`,
// rounded: its first point (at 0 degrees) first and last.
void circleChordPoints(PlotPoint centre, int32_t r, double tolerance, std::vector<PlotPoint>& out);
// The radius of CI in plotter units: a length, it takes the scale of the X
// axis and not its offset.
int32_t circleRadius(float radius);

// The arc of AT and RT from the pen through `mid` to `to` (user units): its
// centre, radius, start angle and sweep (negative: clockwise), and its
// points as chords ending exactly at `to`. False when the three lie on a
// line or coincide: the plotter then draws a line to `to`.
struct ThreePointArc {
  FigurePoint centre;
  double radius, start, sweep;
};
bool threePointArc(FigurePoint from, FigurePoint mid, FigurePoint to, double tolerance,
                   ThreePointArc& arc, std::vector<FigurePoint>& points);

// The corners of the rectangle with opposite corners `a` (the pen) and `b`,
// from `a` round.
void rectangleCorners(FigurePoint a, FigurePoint b, std::vector<FigurePoint>& out);
// A wedge about `centre` of `radius` from `startDegrees` through `sweep`:
// the centre, then the arc's points.
void wedgePoints(FigurePoint centre, double radius, double startDegrees, double sweep,
                 double tolerance, std::vector<FigurePoint>& out);
// One ring in plotter units from points in user units.
void plotterRing(const std::vector<FigurePoint>& user, Rings& rings);

// The chords of a Bezier curve from p0 through the control points p1, p2 to
// p3 (user units), flattened in plotter units: every point but the last
// (the caller moves to p3 itself).
void bezierChordPoints(FigurePoint p0, FigurePoint p1, FigurePoint p2, FigurePoint p3,
                       std::vector<PlotPoint>& out);

}  // namespace kestrova
