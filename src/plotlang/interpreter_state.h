// The interpreter state shared by the display and the translation interpreter:
// pen, positions, user scaling, label settings, pen widths, the view and the
// clip window, with the reset and the transformations from plot to screen.
#pragma once

#include <cstdint>

#include "plotlang/dialect_table.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

// Who is running the interpreter.
enum RunMode : int16_t {
  kRunDisplay = 0,   // drawing on the screen
  kRunPlotFile = 1,  // translation to a clipped plot file
  kRunDxf = 2,       // translation to DXF
};

enum Axis : int { kAxisX = 0, kAxisY = 1 };

constexpr int kPenCount = 9;  // pens 0 to 8 have widths and colours

struct InterpreterState {
  int16_t runMode = kRunDisplay;  // set by the caller before the run
  Dialect dialect = kHpgl;        // set by the reset
  bool penDown = false;
  uint8_t selectedPen = 1;
  bool absolute = true;  // false: coordinates are relative to the plot position

  int32_t plotX = 0, plotY = 0;  // current plot position, user units before scaling
  // The same position exactly, fractions kept: relative moves add to it, so
  // that a relative polygon closes. plotX and plotY are its truncation.
  double exactX = 0.0, exactY = 0.0;
  int32_t screenX = 0, screenY = 0;  // display: pen position in pixels, before clipping
  int32_t outputX = 0, outputY = 0;  // translation: last point in plotter units

  bool userScaling = false;  // set once a scaling command with parameters is read
  int32_t windowXMin = 0, windowYMin = 0, windowXMax = 0, windowYMax = 0;  // user units
  // HP-GL/2's scaling in real numbers: a window with fractions, the isotropic
  // form (type 1, with the left and bottom percentages that place it) and the
  // point-factor form (type 2: xmin, factor, ymin, factor). While it is set
  // (with the user scaling flag), points go through it instead of the whole
  // window above, which then holds the window truncated.
  bool realScaling = false;
  uint8_t scalingType = 0;
  double scaling[4] = {0.0, 0.0, 0.0, 0.0};  // xmin, xmax (or factor), ymin, ymax (or factor)
  double scalingLeft = 50.0, scalingBottom = 50.0;  // per cent, type 1
  int32_t p1X = 0, p1Y = 0, p2X = 0, p2Y = 0;  // scaling points, plotter units

  uint8_t labelTerminator = 3;
  bool labelTerminatorPrinted = false;  // DT t,0: the terminator is drawn as the label's last character
  float characterHeight = 150.0f;  // plotter units
  float characterWidth = 114.0f;   // plotter units; a character space is 1.5 widths
  // Where a carriage return inside a label (or CP without parameters) takes
  // the pen back to: the start of the last label, plotter units.
  int32_t carriageX = 0, carriageY = 0;
  float labelDirection = 0.0f;  // degrees
  float labelSlant = 0.0f;      // SL: the tangent of the characters' slant (positive leans right)
  float extraSpace = 0.0f, extraLine = 0.0f;  // ES: character spaces and lines added
  uint8_t textPath = 0;            // DV: 0 right, 1 down, 2 left, 3 up from the label direction
  bool textLinesReversed = false;  // DV's line: line feeds counter-clockwise from the path
  uint8_t labelOrigin = 1;
  int16_t unitsPerCentimetre = 400;
  float penWidth[kPenCount] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};  // cm
  // Whether PW gave the pen its width since the reset: until then a plotter's
  // pen is 0.35 mm wide where a fill spaces its lines by it.
  bool penWidthGiven[kPenCount] = {};
  bool thickLines = false;    // draw pixel by pixel with lineThickness
  int16_t lineThickness = 0;  // pixels (display) or plotter units; survives the reset
  int16_t tickPositive = 50, tickNegative = 50;  // hundredths of a percent of the window
  uint8_t outputLineType = 0;
  // HP-GL/2's pattern length of the line type (LT type,length,mode): per
  // cent of the P1-P2 diagonal, or millimetres in the absolute mode (1).
  float linePatternLength = 4.0f;
  bool linePatternAbsolute = false;

  // The input window (IW): nothing is drawn outside it. Plotter units, bounds
  // inclusive; off after the reset and after IW without parameters.
  bool inputWindow = false;
  int32_t inputXMin = 0, inputYMin = 0, inputXMax = 0, inputYMax = 0;
  // A window given in user units (scaling on) moves with P1 and P2 until the
  // next SC binds it where it stands: its corners in user units.
  bool inputWindowInUserUnits = false;
  double inputUser[4] = {0.0, 0.0, 0.0, 0.0};

  // Chords of circles, arcs and wedges: false, chord angle in degrees; true,
  // the greatest distance of a chord from the curve (CT1).
  bool chordByDeviation = false;
  // Fill type (FT): 1 and 2 solid, 3 hatching, 4 cross-hatching, 10
  // shading; the hatch spacing in plotter units (0: 1 % of the diagonal from
  // P1 to P2) and angle; the shading level in per cent (solid lines a pen
  // width apart at 100, four widths apart at 25, none at 0).
  uint8_t fillType = 1;
  float fillSpacing = 0.0f;
  float fillAngle = 0.0f;
  float fillLevel = 100.0f;
  // Pen widths (WU): false millimetres, true per cent of the P1-P2 diagonal.
  bool relativeWidths = false;
  // The rotation of the coordinate system (RO): 0, 90, 180 or 270 degrees
  // counter-clockwise on the paper. Plotter units are the rotated system's
  // until a point leaves the interpreter for the screen, the DXF drawing or
  // the clipped plot's stroke and clip arithmetic.
  int16_t rotation = 0;

  // The translation's vector output: 1 when the last pen command written was
  // pen down, and the last point written.
  uint8_t vectorOutputFlag = 0;
  int32_t lastWrittenX = -2000000, lastWrittenY = -2000000;

  // The view, set by the viewer: maximum x and y of the screen, zoom, pan.
  int32_t screenWidth = 0, screenHeight = 0;
  double zoom = 1.0;
  int32_t panX = 0, panY = 0;

  int32_t clipXMin = 0, clipYMin = 0, clipXMax = 0, clipYMax = 0;
};

// The one interpreter state of the program.
extern InterpreterState interpreter;

// Applies the start values of a run for `dialect` (pen up, pen 1, absolute,
// label and tick defaults, pen widths 0.1 and in millimetres, the scaling
// window and points from the selected plotter's default P1 and P2, no input
// window, chords by angle, solid fill). Leaves the user scaling flag, the
// positions, the view, the clip window and the line thickness alone.
void resetInterpreterState(Dialect dialect);

// What IN does on a plotter, wherever it stands in the file: the reset above
// (user scaling off, P1 and P2, line type, pen widths, label settings, the
// label terminator, input window, chord and fill settings, pen up, absolute).
// The pen selection, the pen where it stands on the paper (below) and what
// the clipped plot writer has written stay.
void initialiseInterpreterState();

// A change of the scaling (SC with or without parameters, IP, IN, DF) leaves
// the pen where it stands on the paper, as a plotter keeps it: the plot
// position becomes that point in the new user units (and, after IN, in the
// coordinate system turned back), so that a relative move after it goes on
// from the pen. The pen's point on the paper in plotter units, taken before
// the change:
struct PenOnPaper {
  int32_t x, y;
};
PenOnPaper penOnPaper();
// ...and after it: the plot position is set to the user point that maps back
// onto it (fractions kept). The strict reading keeps the plot position as
// it stood in the old user units.
void keepPenOnPaper(PenOnPaper pen);

// SC without parameters: the scaling window on P1 and P2 and (but in the
// strict reading, which only moves the window) user scaling off.
void endUserScaling();
// IP: P1 and P2 from the first four of `n` values (whole plotter units), the
// selected plotter's default ones (in the rotated system) without any.
void setScalingPoints(const int32_t* values, int n);

// SC with its `n` parameters (at least four) in the HP-GL/2 reading: type 0
// (anisotropic, the default), 1 (isotropic) or 2 (point factor); real
// numbers kept. Whole numbers of type 0 keep the whole-number window and its
// 32-bit arithmetic. False (nothing changes) for fewer than four numbers, an
// unknown type or a point factor of 0.
bool setUserScaling(const double* values, int n);

// The real scaling on one axis: plotter units = origin + user units x factor.
struct ScalingLine {
  double origin, factor;
};
ScalingLine realScalingLine(Axis axis);

// The scaling window's extent on an axis in user units (what ticks measure).
double scalingWindowExtent(Axis axis);

// What DF does on a plotter: the defaults of the settings it names - absolute
// plotting, user scaling off, the label terminator, direction, origin and character size,
// the line type and its pattern length, the input window, the fill type and
// the tick lengths. P1 and P2, the rotation, the pen, the pen widths, the
// chord mode and the pen where it stands on the paper stay.
void restoreDefaults();

// User units to plotter units on one axis; `value` unchanged while the user
// scaling flag is off. Signed 32-bit arithmetic: products wrap, quotients
// truncate toward zero. A window of zero width on the axis keeps the scale at
// one (the window's corner still lands on P1).
int32_t applyUserScalingOn(Axis axis, int32_t value);  // the flag is known to be on
int32_t applyRealScaling(Axis axis, double value);      // realScaling is known to be on
inline int32_t applyUserScaling(Axis axis, int32_t value) {
  return interpreter.userScaling ? applyUserScalingOn(axis, value) : value;
}

// A position in user units with its fractions to plotter units: a whole
// number goes through applyUserScaling (the same result to the unit); a
// fraction is scaled in double precision and truncated toward zero.
int32_t userToPlotterFraction(Axis axis, double value);  // the general case
inline int32_t userToPlotter(Axis axis, double value) {
  // A whole number in range (the usual point) takes the integer scaling; the
  // conversion back and forth tells, without a call to trunc.
  if (value > -2147483649.0 && value < 2147483648.0) {
    const int32_t whole = static_cast<int32_t>(value);
    if (static_cast<double>(whole) == value) return applyUserScaling(axis, whole);
  }
  return userToPlotterFraction(axis, value);
}
// Plotter units back to user units in double precision (the inverse of the
// scaling; the value itself while user scaling is off).
double plotterToUser(Axis axis, double value);
// The user units of a whole plotter unit that userToPlotter takes back onto
// it: plotterToUser's value, moved by its rounding error where that would
// truncate to the unit beside it.
double userAtPlotterUnit(Axis axis, int32_t value);
// Sets the plot position (exact and truncated) to a point in user units.
inline void setPlotPosition(double x, double y) {
  InterpreterState& s = interpreter;
  s.exactX = x;
  s.exactY = y;
  s.plotX = truncToInt32(x);
  s.plotY = truncToInt32(y);
}
// The same for a point in plotter units: the user point that maps back onto it.
inline void setPlotPositionAtPlotter(int32_t x, int32_t y) {
  setPlotPosition(userAtPlotterUnit(kAxisX, x), userAtPlotterUnit(kAxisY, y));
}
// The same for a position in whole user units.
inline void setWholePlotPosition(int32_t x, int32_t y) {
  InterpreterState& s = interpreter;
  s.exactX = x;
  s.exactY = y;
  s.plotX = x;
  s.plotY = y;
}
// The plot position with its fractions: exactX (exactY) while plotX (plotY)
// is its truncation, else plotX (plotY), which someone set on its own.
inline double exactPlotX() {
  const InterpreterState& s = interpreter;
  return truncToInt32(s.exactX) == s.plotX ? s.exactX : s.plotX;
}
inline double exactPlotY() {
  const InterpreterState& s = interpreter;
  return truncToInt32(s.exactY) == s.plotY ? s.exactY : s.plotY;
}
// True while the plot position is whole on both axes: exactPlotX() == plotX
// and exactPlotY() == plotY.
inline bool wholePlotPosition() {
  const InterpreterState& s = interpreter;
  return (s.exactX == s.plotX || truncToInt32(s.exactX) != s.plotX) &&
         (s.exactY == s.plotY || truncToInt32(s.exactY) != s.plotY);
}
// True unless user scaling gives the two axes different scales (or turns
// one over): a circle in user units is then a circle in plotter units.
bool uniformUserScaling();

// The rotated coordinate system (RO) and the paper's: a quarter turn puts
// the rotated origin at the paper's lower right corner, half a turn at its
// upper right, three quarters at its upper left, with the plotting range's
// low corner as the paper's origin. Values beyond 32 bits are held at its limits.
void turnOntoPaper(int32_t& x, int32_t& y);
void turnOffPaper(int32_t& x, int32_t& y);
inline void rotatedToPaper(int32_t& x, int32_t& y) {
  if (interpreter.rotation != 0) turnOntoPaper(x, y);
}
inline void paperToRotated(int32_t& x, int32_t& y) {
  if (interpreter.rotation != 0) turnOffPaper(x, y);
}
void rotatedToPaper(double& x, double& y);
void paperToRotated(double& x, double& y);
// RO: the rotation in degrees (a multiple of 90; anything else changes
// nothing). When it changes, P1 and P2 go to the plotter's default corners
// as the rotated system numbers them, lower left and upper right.
void setRotation(int32_t degrees);
// IP without parameters, and the rotation's P1 and P2: the selected
// plotter's default P1 and P2 in the rotated system.
void setDefaultScalingPoints();

// The plotting range's extent (high minus low) on an axis of the selected
// plotter, in plotter units; an extent of zero reads as 1 so that every
// mapping through it stays finite.
double plottingExtent(Axis axis);

// Plotter units to a screen x (`axis` names the range the value belongs to;
// Y only for a rotated plot) or a screen y. Out of range (maximum zoom):
// closes the graphics, reports error 27 and returns the nearest 32-bit value.
int32_t mapToScreenHorizontal(int32_t value, Axis axis);
int32_t mapToScreenVertical(int32_t value, Axis axis);

struct ScreenPoint {
  int32_t x, y;
};

// A point in plotter units (of the rotated system) to the screen, turned on
// the paper and for a rotated plotter.
ScreenPoint plotPointToScreen(int32_t x, int32_t y);

// The same mapping before the pan: the values from which the pan is taken to
// give the screen x and y. The pixel is panScreenX(x), panScreenY(y), for
// this view or for any other that differs from it only in its pan (a display
// list keeps these values to draw the plot again at another pan).
struct UnpannedPoint {
  float x, y;
};
UnpannedPoint plotPointUnpanned(int32_t x, int32_t y);
inline int32_t panScreenX(float e) {
  return truncToInt32(static_cast<double>(e) - interpreter.panX);
}
inline int32_t panScreenY(float e) {
  return truncToInt32(static_cast<double>(e) - interpreter.panY);
}

// True while the graphics screen is open. The display layer sets it when it
// opens and closes the graphics, and lends the mapping the way to close them.
bool graphicsActive();
void setGraphicsActive(bool active);
using CloseGraphicsFunction = void (*)();
void setCloseGraphics(CloseGraphicsFunction closeGraphics);  // nullptr: nothing to close

// Clips the segment (x1, y1)-(x2, y2) in place to the state's clip window
// (bounds inclusive), endpoint by endpoint; true if any of it is visible. The
// caller's first endpoint stays first. Intermediate products are taken in 64
// bits, so far-off endpoints clip exactly. A segment that misses the window
// is not visible, also where it passes outside a corner.
bool clipSegment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
// The same against another window (the input window of IW).
bool clipSegmentToWindow(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t xmin,
                         int32_t ymin, int32_t xmax, int32_t ymax);

// The pen number clamped to the pens with widths and colours, 0..8.
int clampPen(int32_t pen);

enum ThicknessForm {
  kThicknessScreen = 0,        // screen pixels for the current view
  kThicknessPlotterUnits = 1,  // plotter units
};
// Computes the line thickness of pen `pen` (clamped), stores it in the state
// and returns it; values beyond 16 bits are held at 0..32767.
int16_t lineThicknessForPen(int32_t pen, ThicknessForm form);

// The screen colour of pen `pen` (clamped) through the pen colour setting and
// the colour choice list; 15 when it exceeds `maxColour` (the graphics mode's
// highest colour) or the setting holds no valid choice.
int colourForPen(int32_t pen, int maxColour);

// 32-bit signed arithmetic that wraps instead of overflowing, and a quotient
// truncated toward zero (INT32_MIN / -1 wraps to INT32_MIN; a zero divisor
// gives 0, callers avoid it).
inline int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return sub32(0, a);  // INT32_MIN / -1 wraps to INT32_MIN
  return a / b;
}

}  // namespace kestrova
