#include "display/display_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/pen_colours.h"
#include "display/plot_drawing.h"
#include "platform/textwin/text_screen.h"
#include "plotlang/dialect_table.h"
#include "plotlang/figure_commands.h"
#include "plotlang/figures.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "plotlang/plot_wrappers.h"
#include "plotlang/polyline_encoded.h"
#include "plotlang/stroke_font.h"
#include "plotlang/unknown_commands.h"

namespace kestrova {

namespace {

// PC and NP of HP-GL/2 (their slots in the dialect tables).
constexpr int kSlotPenColourCommand = 83;
constexpr int kSlotNumberOfPensCommand = 92;
constexpr int kSlotColourRangeCommand = 110;

}  // namespace

namespace {

// The part of a closed ring between the rows `lo` and `hi` (screen units):
// the ring cut by the two lines, itself a closed ring, so that the even-odd
// rule finds the same inside on every row between them.
std::vector<FigurePoint> ringBetweenRows(const std::vector<FigurePoint>& ring, double lo,
                                         double hi) {
  std::vector<FigurePoint> cut = ring, next;
  for (int side = 0; side < 2; ++side) {
    next.clear();
    const auto inside = [&](const FigurePoint& p) { return side == 0 ? p.y >= lo : p.y <= hi; };
    const double edge = side == 0 ? lo : hi;
    for (std::size_t i = 0; i < cut.size(); ++i) {
      const FigurePoint& a = cut[i];
      const FigurePoint& b = cut[(i + 1) % cut.size()];
      if (inside(a)) next.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (edge - a.y) / (b.y - a.y);
        next.push_back({a.x + t * (b.x - a.x), edge});
      }
    }
    cut.swap(next);
  }
  return cut;
}


constexpr int kErrorScalingPointsNotSet = 3;
constexpr int kErrorUnrecognisedCommand = 18;
constexpr int kErrorLabelTerminator = 28;
constexpr int kEscape = 27;
constexpr int kSub = 26;
constexpr int kFormFeed = 12;
constexpr double kDegreesPerRadian = 360.0 / 6.283185307;
constexpr std::size_t kLabelCapacity = 127;
// Below this height in pixels a label's characters cannot be told apart: it
// is drawn as a line.
constexpr float kSmallestLabelPixels = 5.0f;

// The line-type command's patterns for types 2 to 6.
constexpr uint16_t kLinePatterns[5] = {0xFF00, 0xFFF0, 0xFFFA, 0xFFF6, 0xFFB6};

inline bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline uint32_t keyOf(const char* text) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8;
}
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// A point in user units, fractions kept.
using UserPoint = FigurePoint;

// What the dispatch decided; classify() makes the tests in the display's order.
enum class Action : uint8_t {
  kRelative,
  kAbsolute,
  kPenUp,
  kPenDown,
  kPolyline,
  kSelectPen,
  kPenWidth,
  kCircle,
  kArc,
  kLineType,
  kUserScaling,
  kIgnored,
  kDeviceControl,
  kAbsoluteCharSize,
  kRelativeCharSize,
  kLabel,
  kLabelTerminator,
  kDiscardByte,
  kHome,
  kDiscardNumber,
  kScalingPoints,
  kTickLength,
  kXTick,
  kYTick,
  kOutputGroup,
  kLabelOrigin,
  kLabelDirection,
  kRelativeDirection,
  kSlant,
  kExtraSpace,
  kTextPath,
  kInitialise,
  kDefaults,
  kPenColour,
  kNumberOfPens,
  kColourRange,
  kInputWindow,
  kRotate,
  kCharacterPlot,
  kRelativeArc,
  kChordTolerance,
  kFillType,
  kWidthUnit,
  kThreePointArc,
  kRelThreePointArc,
  kEdgeRectangle,
  kEdgeRelRectangle,
  kFillRectangle,
  kFillRelRectangle,
  kEdgeWedge,
  kFillWedge,
  kPolygonMode,
  kEdgePolygon,
  kFillPolygon,
  kBezier,
  kRelativeBezier,
  kGeneric,
  kUnrecognised,
};

// Errors inside a drawing: the graphics go first, then the box shows.
void failDrawing(int code, const char* detail = "") {
  closeGraphics();
  showError(code, detail);
}

class Drawer final : public PolylineOutput {
 public:
  Drawer(PlotStream& stream, DisplayKeys* keys)
      : stream_(stream), keys_(keys), s_(interpreter), dialect_(validDialect(interpreter.dialect)) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const char* entry = kDialectTable[dialect_][slot];
      slotKeys_[slot] = entry[0] == 0 ? kNoEntry : keyOf(entry);
    }
    outputGroupLetter_ = kDialectTable[dialect_][kSlotOutputGroup][0];
    terminator_ = commandTerminator(dialect_);
  }

  int run();

  void penSelected(int32_t pen) override {
    // The decoder has set the pen's thickness.
    lineThicknessSet();
    setPlotColour(displayPenColour(pen));
  }
  bool pointReached(int32_t x, int32_t y, bool) override { return lineTo(x, y); }

 private:
  bool is(uint32_t key, int slot) const { return slotKeys_[slot] == key; }
  Action classify(const Mnemonic& m, int& slot) const;

  float number() { return readNumber(stream_, dialect_); }
  int32_t integer() { return truncToInt32(number()); }
  // Whether another numeric parameter follows (a plotter takes optional
  // parameters only then).
  bool more() { return parameterFollows(stream_, dialect_); }
  // A command's numbers, as many as are given up to `most`, and its terminator.
  int readNumbers(double* values, int most);
  void penColour();
  UserPoint readPoint();
  UserPoint pen() const { return {exactPlotX(), exactPlotY()}; }
  // Moves or draws to a point in user units; false when the mapping closed
  // the graphics (the run then ends with kDisplayMaxZoom).
  bool moveOrDraw(double x, double y);
  // The pen goes to a point in plotter units: a stroke when it is down,
  // recorded instead in polygon mode; false as above.
  bool lineTo(int32_t x, int32_t y);
  // The pen put at a point in plotter units without drawing (after a label,
  // CP); false as above.
  bool penMovedTo(double x, double y);
  // A stroke of a figure in plotter units, drawn whatever the pen flag (an
  // edge, a fill line); the pen's own position stays.
  bool figureStroke(PlotPoint a, PlotPoint b);
  // The figure's outline through points in user units, stroke by stroke.
  bool figureOutline(const std::vector<FigurePoint>& user, bool close);
  bool fillRings(const Rings& rings);
  // A solid fill: the rings filled once per pixel row of the view.
  bool fillSolid(const Rings& rings);
  // Draws the points of a figure in user units as chords (the pen state
  // decides, as for strokes); false as above.
  bool strokeThrough(const std::vector<FigurePoint>& points);
  // The chord angle for a curve of `radius` user units with the command's tolerance.
  double chordFor(double tolerance, double radius) const {
    return chordAngle(tolerance, s_.chordByDeviation, radius);
  }
  bool arcFrom(UserPoint centre, double sweepDegrees, double tolerance);
  void initialise();
  void inputWindow();
  void rotate();
  bool threePointArc(bool relative);
  bool rectangle(bool relative, bool fill);
  bool wedge(bool fill);
  bool edgePolygon();
  bool fillPolygon();
  bool bezier(bool relative);
  // The screen clip window: the screen, cut to the input window when one is set.
  void setClipWindow();
  bool characterPlot();

  void selectPen();
  void penWidth();
  bool circle();
  bool drawCircle(int32_t radius);  // around the current screen position
  bool arc();
  bool relativeArc();
  void lineType();
  int userScaling();  // a DisplayResult, or -1 to go on
  void deviceControl();
  void characterSize(bool absolute);
  // Label text: the pieces of its lines.
  bool label();
  // The quarter turns of the label direction on the screen.
  int labelQuarterTurns() const;
  // The label's characters as strokes of the label font (a line for the
  // text when it is too small to read); false when the mapping closed the
  // graphics.
  bool drawLabelStrokes(double originX, double originY, const char* text, float hp);
  // The line style, kept so that a label can draw solid and put it back.
  void setLineStyle(PlotLineStyle style, uint16_t pattern = 0xFFFF) {
    lineStyle_ = style;
    linePattern_ = pattern;
    setPlotLineStyle(style, pattern);
  }
  void labelTerminator();
  void scalingPoints();
  void tickLength();
  bool tick(bool xTick);
  // DM/PL's and SPGL's one-digit parameters: a raw byte less the digit zero,
  // and a command terminator after it taken along.
  int32_t digitParameter();

  PlotStream& stream_;
  DisplayKeys* keys_;
  InterpreterState& s_;
  Rings screenRings_;                 // a solid fill's rings on the screen
  std::vector<FigureSegment> spans_;  // and its rows
  const Dialect dialect_;
  uint32_t slotKeys_[kSlotCount];
  char outputGroupLetter_;
  int terminator_;
  std::vector<FigurePoint> points_;
  std::vector<PlotPoint> plotPoints_;
  std::vector<PlotSegment> segments_;
  std::vector<PlacedLabelPiece> pieces_;
  PolygonBuffer polygon_;  // polygon mode (PM)
  PlotPoint last_{0, 0};   // where the pen went last, plotter units
  UnknownCommands unknown_;
  // The line style as this run set it (solid until the run sets one).
  PlotLineStyle lineStyle_ = PlotLineStyle::kSolid;
  uint16_t linePattern_ = 0xFFFF;
};

Action Drawer::classify(const Mnemonic& m, int& slot) const {
  const uint32_t k = keyOf(m.text);
  const auto first = static_cast<uint8_t>(m.text[0]);
  slot = -1;
  if (is(k, kSlotRelative) || is(k, kSlotRelativePenDown) || is(k, kSlotRelativePenUp)) {
    slot = is(k, kSlotRelativePenDown) ? kSlotRelativePenDown : kSlotRelative;
    return Action::kRelative;
  }
  if (is(k, kSlotAbsolute) || is(k, kSlotAbsolutePenDown) || is(k, kSlotAbsolutePenUp)) {
    slot = is(k, kSlotAbsolutePenDown) ? kSlotAbsolutePenDown : kSlotAbsolute;
    return Action::kAbsolute;
  }
  if (is(k, kSlotPenUp)) return Action::kPenUp;
  if (is(k, kSlotPenDown)) return Action::kPenDown;
  if (is(k, kSlotPolylineEncoded)) return Action::kPolyline;
  if (is(k, kSlotSelectPen)) return Action::kSelectPen;
  if (is(k, kSlotPenWidth)) return Action::kPenWidth;
  if (is(k, kSlotCircle)) return Action::kCircle;
  if (is(k, kSlotArc)) return Action::kArc;
  if (is(k, kSlotLineType)) return Action::kLineType;
  if (is(k, kSlotUserScaling)) return Action::kUserScaling;
  if (first == 0 || is(k, kSlotEndOfPlot) || first == ';' || first == kFormFeed ||
      first == 0xFF || first == kSub || first == ' ')
    return Action::kIgnored;
  if (first == kEscape) return Action::kDeviceControl;
  if (is(k, kSlotAbsoluteCharSize)) return Action::kAbsoluteCharSize;
  if (is(k, kSlotRelativeCharSize)) return Action::kRelativeCharSize;
  if (is(k, kSlotLabel)) return Action::kLabel;
  if (is(k, kSlotLabelTerminator)) return Action::kLabelTerminator;
  if (is(k, kSlotOneCharacter)) return Action::kDiscardByte;
  if (is(k, kSlotHome)) return Action::kHome;
  if (is(k, kSlotVelocity)) return Action::kDiscardNumber;
  if (is(k, kSlotScalingPoints)) return Action::kScalingPoints;
  if (is(k, kSlotTickLength)) return Action::kTickLength;
  if (is(k, kSlotXTick)) return Action::kXTick;
  if (is(k, kSlotYTick)) return Action::kYTick;
  if (m.text[0] == outputGroupLetter_) return Action::kOutputGroup;
  if (!strictVocabulary()) {
    // What a plotter acts on that the table leaves to the generic handling.
    if (dialect_ == kHpgl && is(k, kSlotLabelOrigin)) return Action::kLabelOrigin;
    if (dialect_ == kHpgl && is(k, kSlotLabelDirection)) return Action::kLabelDirection;
    if (dialect_ == kHpgl && is(k, kSlotRelativeDirection)) return Action::kRelativeDirection;
    if (dialect_ == kHpgl && is(k, kSlotSlant)) return Action::kSlant;
    if (dialect_ == kHpgl && is(k, kSlotExtraSpace)) return Action::kExtraSpace;
    if (dialect_ == kHpgl && is(k, kSlotTextPath)) return Action::kTextPath;
    if (dialect_ != kDmpl) {
      if (is(k, kSlotInitialise)) return Action::kInitialise;
      if (is(k, kSlotInputWindow)) return Action::kInputWindow;
      if (is(k, kSlotRotate)) return Action::kRotate;
      if (is(k, kSlotRelativeArc)) return Action::kRelativeArc;
      if (is(k, kSlotChordTolerance) && dialect_ == kHpgl) return Action::kChordTolerance;
      if (is(k, kSlotFillType)) return Action::kFillType;
      if (is(k, kSlotEdgeRectangle)) return Action::kEdgeRectangle;
      if (is(k, kSlotEdgeRelRectangle)) return Action::kEdgeRelRectangle;
      if (is(k, kSlotFillRectangle)) return Action::kFillRectangle;
      if (is(k, kSlotFillRelRectangle)) return Action::kFillRelRectangle;
      if (is(k, kSlotEdgeWedge)) return Action::kEdgeWedge;
      if (is(k, kSlotFillWedge)) return Action::kFillWedge;
    }
    if (dialect_ == kHpgl) {
      if (is(k, kSlotDefaults)) return Action::kDefaults;
      if (is(k, kSlotPenColourCommand)) return Action::kPenColour;
      if (is(k, kSlotNumberOfPensCommand)) return Action::kNumberOfPens;
      if (is(k, kSlotColourRangeCommand)) return Action::kColourRange;
      if (is(k, kSlotCharacterPlot)) return Action::kCharacterPlot;
      if (is(k, kSlotWidthUnit)) return Action::kWidthUnit;
      if (is(k, kSlotThreePointArc)) return Action::kThreePointArc;
      if (is(k, kSlotRelThreePointArc)) return Action::kRelThreePointArc;
      if (is(k, kSlotPolygonMode)) return Action::kPolygonMode;
      if (is(k, kSlotEdgePolygon)) return Action::kEdgePolygon;
      if (is(k, kSlotFillPolygon)) return Action::kFillPolygon;
    }
  }
  for (int s = 2; s < kSlotCount; ++s) {
    if (is(k, s)) {
      slot = s;
      return Action::kGeneric;
    }
  }
  const int extended = findExtendedSlot(m, dialect_);
  if (extended == kSlotBezier) return Action::kBezier;
  if (extended == kSlotRelativeBezier) return Action::kRelativeBezier;
  return Action::kUnrecognised;
}

int Drawer::readNumbers(double* values, int most) {
  int n = 0;
  while (n < most && more()) values[n++] = number();
  peekForTerminator(stream_, dialect_);
  return n;
}

UserPoint Drawer::readPoint() {
  float x, y;
  readNumberPair(stream_, dialect_, x, y);
  if (s_.absolute) return {x, y};
  if (exactPlotX() == s_.plotX && exactPlotY() == s_.plotY && x == std::trunc(x) &&
      y == std::trunc(y)) {
    return {static_cast<double>(truncToInt32(static_cast<double>(x) + s_.plotX)),
            static_cast<double>(truncToInt32(static_cast<double>(y) + s_.plotY))};
  }
  // Fractions are kept, so that a relative polygon closes where it began.
  return {exactPlotX() + x, exactPlotY() + y};
}

bool Drawer::moveOrDraw(double x, double y) {
  setPlotPosition(x, y);
  const int32_t tx = userToPlotter(kAxisX, x), ty = userToPlotter(kAxisY, y);
  s_.carriageX = tx;
  s_.carriageY = ty;
  return lineTo(tx, ty);
}

bool Drawer::lineTo(int32_t x, int32_t y) {
  const UnpannedPoint p = plotPointUnpanned(x, y);
  if (!graphicsActive()) return false;
  if (polygon_.active()) {
    polygon_.record(s_.penDown, last_, {x, y});
    setScreenPosition(p);
  } else {
    drawSegment(p);
  }
  last_ = {x, y};
  return true;
}

bool Drawer::figureStroke(PlotPoint a, PlotPoint b) {
  const UnpannedPoint from = plotPointUnpanned(a.x, a.y);
  const UnpannedPoint to = plotPointUnpanned(b.x, b.y);
  if (!graphicsActive()) return false;
  drawStroke(from, to);
  return true;
}

bool Drawer::figureOutline(const std::vector<FigurePoint>& user, bool close) {
  if (user.size() < 2) return true;
  PlotPoint previous = userPointToPlotter(user[0]);
  const PlotPoint first = previous;
  for (std::size_t i = 1; i < user.size(); ++i) {
    const PlotPoint next = userPointToPlotter(user[i]);
    if (!figureStroke(previous, next)) return false;
    previous = next;
  }
  if (close && (previous.x != first.x || previous.y != first.y))
    return figureStroke(previous, first);
  return true;
}

bool Drawer::fillRings(const Rings& rings) {
  // A solid fill comes off the plotter solid: on the screen the polygon is
  // filled once per pixel row of the view, not stroked line by line at the
  // pen's spacing, which lays several lines on each row. Hatching keeps its
  // lines, as the plotter draws them.
  if (s_.fillType != 3 && s_.fillType != 4) return fillSolid(rings);
  segments_.clear();
  fillLines(rings, segments_);
  for (const PlotSegment& l : segments_)
    if (!figureStroke(l.a, l.b)) return false;
  return true;
}

bool Drawer::fillSolid(const Rings& rings) {
  screenRings_.resize(rings.size());
  double top = INFINITY, bottom = -INFINITY;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    std::vector<FigurePoint>& out = screenRings_[r];
    out.clear();
    for (const FigurePoint& p : rings[r]) {
      const UnpannedPoint u =
          plotPointUnpanned(roundToInt32(p.x), roundToInt32(p.y));
      out.push_back({u.x, u.y});
      top = std::min(top, static_cast<double>(u.y));
      bottom = std::max(bottom, static_cast<double>(u.y));
    }
  }
  if (!graphicsActive()) return false;
  // A polygon far taller than the view (a deep zoom) is cut to the rows of
  // the clip window first; a display list cannot take that to another pan.
  if (bottom - top > 4.0 * (s_.clipYMax - s_.clipYMin + 1) + 4096.0) {
    const double lo = static_cast<double>(s_.panY) + s_.clipYMin - 1.0;
    const double hi = static_cast<double>(s_.panY) + s_.clipYMax + 2.0;
    for (std::vector<FigurePoint>& ring : screenRings_) ring = ringBetweenRows(ring, lo, hi);
    abandonRecording();
  }
  spans_.clear();
  // The rows through the middle of each pixel row of the view.
  hatchPolygon(screenRings_, 1.0, 0.0, false, {0.0, static_cast<double>(s_.panY) + 0.5}, spans_);
  const bool thick = s_.thickLines;
  s_.thickLines = false;
  for (const FigureSegment& span : spans_)
    drawStroke({static_cast<float>(span.a.x), static_cast<float>(span.a.y)},
               {static_cast<float>(span.b.x), static_cast<float>(span.b.y)});
  s_.thickLines = thick;
  return true;
}

bool Drawer::penMovedTo(double x, double y) {
  const int32_t tx = roundToInt32(x), ty = roundToInt32(y);
  setPlotPositionAtPlotter(tx, ty);
  last_ = {tx, ty};
  const UnpannedPoint p = plotPointUnpanned(tx, ty);
  if (!graphicsActive()) return false;
  setScreenPosition(p);
  return true;
}

bool Drawer::strokeThrough(const std::vector<FigurePoint>& points) {
  for (std::size_t i = 1; i < points.size(); ++i)
    if (!moveOrDraw(points[i].x, points[i].y)) return false;
  return true;
}

void Drawer::initialise() {
  // The pen stays where it stands on the paper when IN turns the coordinate
  // system back.
  int32_t x = last_.x, y = last_.y;
  rotatedToPaper(x, y);
  initialiseInterpreterState();
  paperToRotated(x, y);
  last_ = {x, y};
  resetPlotPenColours();
  setColourRange(nullptr, 0);
  polygon_.reset();
  setLineStyle(PlotLineStyle::kSolid);
  setClipWindow();
}

void Drawer::penColour() {
  // PC pen, red, green, blue (0 to 255 each); a pen alone goes back to its
  // default colour, PC; alone every pen.
  double v[4];
  const int n = readNumbers(v, 4);
  if (plotPaletteFixed()) return;  // simple colour's palette stays as it is
  if (n == 0) {
    resetPlotPenColours();
  } else if (n < 4) {
    resetPlotPenColour(truncToInt32(v[0]));
  } else {
    setPlotPenColour(truncToInt32(v[0]), v[1], v[2], v[3]);
  }
  if (n == 0 || truncToInt32(v[0]) == s_.selectedPen) setPlotColour(displayPenColour(s_.selectedPen));
}

void Drawer::inputWindow() {
  double v[4];
  setInputWindow(v, readNumbers(v, 4));
  setClipWindow();
}

void Drawer::rotate() {
  double v[1];
  const int n = readNumbers(v, 1);
  const int16_t was = s_.rotation;
  setRotation(n == 1 ? truncToInt32(v[0]) : 0);
  if (s_.rotation == was) return;
  // The pen stays where it stands on the paper (and the screen); the input
  // window turns with the coordinates.
  int32_t x = last_.x, y = last_.y;
  const int16_t now = s_.rotation;
  s_.rotation = was;
  rotatedToPaper(x, y);
  s_.rotation = now;
  paperToRotated(x, y);
  last_ = {x, y};
  setPlotPositionAtPlotter(x, y);
  setClipWindow();
}

void Drawer::setClipWindow() {
  if (!s_.inputWindow) {
    setScreenClip();
    return;
  }
  const UnpannedPoint a = plotPointUnpanned(s_.inputXMin, s_.inputYMin);
  const UnpannedPoint b = plotPointUnpanned(s_.inputXMax, s_.inputYMax);
  setScreenClip(a, b);
}

bool Drawer::characterPlot() {
  double v[2];
  const int n = readNumbers(v, 2);
  const double a = s_.labelDirection / kDegreesPerRadian, c = std::cos(a), sn = std::sin(a);
  const double penX = userToPlotter(kAxisX, exactPlotX()), penY = userToPlotter(kAxisY, exactPlotY());
  const LabelSteps steps = labelSteps(s_.characterWidth, s_.characterHeight, labelSpacing());
  double x, y;
  if (n == 0) {
    // A carriage return and a line feed: the start of the next line.
    carriagePointRead();
    const FigurePoint f = steps.lineFeed;
    x = s_.carriageX + f.x * c - f.y * sn;
    y = s_.carriageY + f.x * sn + f.y * c;
    s_.carriageX = roundToInt32(x);
    s_.carriageY = roundToInt32(y);
    return penMovedTo(x, y);
  }
  // Spaces along the text path, lines against its line feed.
  const FigurePoint d = characterPlotOffset(v[0], n == 2 ? v[1] : 0.0, steps);
  return penMovedTo(penX + d.x * c - d.y * sn, penY + d.x * sn + d.y * c);
}

int32_t Drawer::digitParameter() {
  const int c = stream_.readByte();
  const int32_t p = c - '0';
  const int next = stream_.readByte();
  if (next != terminator_) stream_.pushBack(next);
  return p;
}

void Drawer::selectPen() {
  int32_t p;
  if (dialect_ == kHpgl) {
    p = peekForTerminator(stream_, dialect_) ? -1 : integer();
  } else {
    p = digitParameter();
  }
  s_.selectedPen = static_cast<uint8_t>(static_cast<uint32_t>(p) & 0xFF);
  if (p == -1) return;
  lineThicknessForPen(p, kThicknessScreen);
  lineThicknessSet();
  setPlotColour(displayPenColour(p));
}

void Drawer::penWidth() {
  if (strictVocabulary()) {
    const float w = number();
    const int32_t p = integer();
    s_.penWidth[clampPen(p)] = w;
  } else {
    // Millimetres; without a pen every pen; without a width the default
    // 0.35 mm. The pen in use takes it at once.
    double v[2];
    const int n = readNumbers(v, 2);
    setPenWidths(v, n);
    lineThicknessForPen(s_.selectedPen, kThicknessScreen);
    lineThicknessSet();
  }
  s_.thickLines = true;
}

bool Drawer::circle() {
  if (dialect_ == kHpgl) {
    const float r = number();
    double tolerance = -1.0;
    if (!peekForTerminator(stream_, dialect_)) tolerance = number();
    if ((s_.inputWindow || !strictVocabulary()) && uniformUserScaling()) {
      // Chords in plotter units through the screen mapping, as the plotter
      // draws it: a circle still where the mapping stretches one axis (a
      // turned plot, a screen aspect other than 1), and clipped by the input
      // window. (The tables' reading draws the screen's own circle.)
      plotPoints_.clear();
      circleChordPoints(last_, circleRadius(r), tolerance, plotPoints_);
      for (std::size_t i = 1; i < plotPoints_.size(); ++i)
        if (!figureStroke(plotPoints_[i - 1], plotPoints_[i])) return false;
      s_.penDown = false;
      return true;
    }
    if (!uniformUserScaling() && !strictVocabulary()) {
      // Scales that differ between the axes make the circle an ellipse:
      // chords in user units about the pen, each point mapped, the pen back
      // at the centre.
      const UserPoint c = pen();
      points_.clear();
      appendArcPoints(points_, c, r, 0.0, 360.0, chordFor(tolerance, r));
      s_.penDown = false;
      bool open = points_.empty() || moveOrDraw(points_[0].x, points_[0].y);
      s_.penDown = true;
      open = open && strokeThrough(points_);
      s_.penDown = false;
      open = open && moveOrDraw(c.x, c.y);
      return open;
    }
    return drawCircle(truncToInt32(r));
  }
  const UserPoint c = readPoint();
  const int32_t cx = truncToInt32(c.x), cy = truncToInt32(c.y);
  if (!s_.absolute) {
    setPlotPosition(c.x, c.y);
    last_ = userPointToPlotter(c);
  }
  const UnpannedPoint at = plotPointUnpanned(cx, cy);
  if (!graphicsActive()) return false;
  setScreenPosition(at);
  const int32_t r = integer();
  if (!strictVocabulary()) {
    // Chords about the centre through the screen mapping, as for HPGL, with
    // the radius this reading gives it (the X scale, not its offset).
    const int64_t scaled = static_cast<int64_t>(applyUserScaling(kAxisX, r)) -
                           applyUserScaling(kAxisX, 0);
    const int64_t radius = scaled < 0 ? -scaled : scaled;
    plotPoints_.clear();
    circleChordPoints({cx, cy}, static_cast<int32_t>(std::min<int64_t>(radius, INT32_MAX)), -1.0,
                      plotPoints_);
    for (std::size_t i = 1; i < plotPoints_.size(); ++i)
      if (!figureStroke(plotPoints_[i - 1], plotPoints_[i])) return false;
    setScreenPosition(at);
    s_.penDown = false;
    return true;
  }
  return drawCircle(r);
}

bool Drawer::drawCircle(int32_t r) {
  // A radius is a length: it takes the scale of the X axis, not its offset.
  const double scaled = static_cast<double>(applyUserScaling(kAxisX, r)) -
                        static_cast<double>(applyUserScaling(kAxisX, 0));
  // Plot X runs along the paper's X, or its Y after a quarter turn (RO);
  // the paper's X along the screen's width, or up its height on a rotated plot.
  const bool quarter = s_.rotation == 90 || s_.rotation == 270;
  const bool onHeight = (settings.plotter.rotation != 0) != quarter;
  const double extent = onHeight ? s_.screenHeight : s_.screenWidth;
  const int32_t pixels =
      truncToInt32(extent * s_.zoom * scaled / plottingExtent(quarter ? kAxisY : kAxisX));
  drawCircleAtPosition(pixels < 0 ? -pixels : pixels);
  s_.penDown = false;
  return true;
}

bool Drawer::arc() {
  // HPGL's AA is the absolute arc whatever PA or PR last set (AR is the
  // relative one); the other dialects take the centre as a coordinate pair.
  UserPoint centre;
  if (dialect_ == kHpgl && !strictVocabulary()) {
    centre.x = number();
    centre.y = number();
  } else {
    centre = readPoint();
  }
  const float sweep = number();
  double tolerance = -1.0;
  if (dialect_ == kHpgl && !peekForTerminator(stream_, dialect_)) tolerance = number();
  if (!s_.userScaling) centre = {std::trunc(centre.x), std::trunc(centre.y)};
  return arcFrom(centre, sweep, tolerance);
}

bool Drawer::relativeArc() {
  const float dx = number(), dy = number();
  const float sweep = number();
  double tolerance = -1.0;
  if (!peekForTerminator(stream_, dialect_)) tolerance = number();
  return arcFrom({exactPlotX() + dx, exactPlotY() + dy}, sweep, tolerance);
}

bool Drawer::arcFrom(UserPoint centre, double sweepDegrees, double tolerance) {
  const int16_t sweep = arcSweep(sweepDegrees);
  const double fromX = exactPlotX() - centre.x, fromY = exactPlotY() - centre.y;
  if (!uniformUserScaling() && !strictVocabulary()) {
    // An ellipse in plotter units: chords in user units, each point mapped.
    const double radius = std::hypot(fromX, fromY);
    const double start = std::atan2(fromY, fromX) * kDegreesPerRadian;
    points_.clear();
    appendArcPoints(points_, centre, radius, start, sweep, chordFor(tolerance, radius));
    return strokeThrough(points_);
  }
  const PlotPoint cp = userPointToPlotter(centre);
  const UnpannedPoint c = plotPointUnpanned(cp.x, cp.y);
  if (!graphicsActive()) return false;

  // The pen ends where the arc ends: the start turned about the centre.
  const FigurePoint endPoint = arcEndPoint(centre, sweep);
  const double endX = endPoint.x, endY = endPoint.y;

  if (polygon_.active() || s_.inputWindow || !strictVocabulary()) {
    // The arc's chords in plotter units, as the translation makes them, each
    // point through the screen mapping: an arc still where the mapping
    // stretches one axis, from exactly the pen to exactly where the pen
    // ends; recorded for the polygon, clipped to the input window.
    const double px = static_cast<double>(cp.x) - last_.x, py = static_cast<double>(cp.y) - last_.y;
    const int32_t r = truncToInt32(std::sqrt(px * px + py * py));
    plotPoints_.clear();
    arcChordPoints(cp, r, std::atan2(fromY, fromX) * kDegreesPerRadian, sweep, tolerance,
                   plotPoints_);
    if (!plotPoints_.empty())
      plotPoints_.back() = {userToPlotter(kAxisX, endX), userToPlotter(kAxisY, endY)};
    for (const PlotPoint& p : plotPoints_)
      if (!lineTo(p.x, p.y)) return false;
  } else if (s_.penDown) {
    // (With the pen up a plotter moves along the arc without drawing it.)
    // Screen angles: a rotated plot turns its directions a quarter left.
    int32_t start = truncToInt32(std::atan2(fromY, fromX) * kDegreesPerRadian) + s_.rotation;
    if (settings.plotter.rotation != 0) start += 90;
    const int32_t span = sweep > 360 ? 360 : sweep < -360 ? -360 : sweep;
    int32_t end = start + span;
    if (span < 0) std::swap(start, end);
    // The radius from the pen's pixel to the centre's; a pixel when it is 0.
    drawArcAboutPosition(c, start, end);
  }
  setPlotPosition(endX, endY);
  last_ = {userToPlotter(kAxisX, endX), userToPlotter(kAxisY, endY)};
  const UnpannedPoint e = plotPointUnpanned(last_.x, last_.y);
  if (!graphicsActive()) return false;
  setScreenPosition(e);
  return true;
}

void Drawer::lineType() {
  if (peekForTerminator(stream_, dialect_)) {
    setLineStyle(PlotLineStyle::kSolid);
    return;
  }
  int32_t t;
  if (dialect_ == kDmpl) {
    t = digitParameter();
  } else {
    t = integer();
    if (strictVocabulary()) {
      if (!peekForTerminator(stream_, dialect_)) number();  // the pattern length
    } else {
      // The pattern length and HP-GL/2's mode, only when numbers follow (not
      // a PCL trailer's ESC): kept, and never coordinates.
      double v[2];
      setLinePattern(v, readNumbers(v, 2));
    }
    // The adaptive types (negative) draw the pattern of their fixed one.
    if (!strictVocabulary() && t < 0 && t >= -6) t = -t;
  }
  if (t == 1) {
    setLineStyle(PlotLineStyle::kDotted);
  } else if (t >= 2 && t <= 6) {
    setLineStyle(PlotLineStyle::kPattern, kLinePatterns[t - 2]);
  } else {
    setLineStyle(PlotLineStyle::kSolid);
  }
}

int Drawer::userScaling() {
  if (peekForTerminator(stream_, dialect_)) {
    endUserScaling();
    return -1;
  }
  if (dialect_ == kHpgl) {
    if (s_.p1X == 0 && s_.p1Y == 0 && s_.p2X == 0 && s_.p2Y == 0) {
      failDrawing(kErrorScalingPointsNotSet);
      return kDisplayFailed;
    }
    if (!strictVocabulary()) {
      // Real numbers, and the type with its own numbers: never coordinates.
      double v[7];
      setUserScaling(v, readNumbers(v, 7));
      return -1;
    }
    s_.realScaling = false;
    s_.windowXMin = integer();
    s_.windowXMax = integer();
    s_.windowYMin = integer();
    s_.windowYMax = integer();
    const int c = stream_.readByte();
    if (c == '2') {
      s_.windowXMax = mul32(s_.windowXMax, s_.p2X);
      s_.windowYMax = mul32(s_.windowYMax, s_.p2Y);
    } else {
      stream_.pushBack(c);
    }
  } else {
    for (int i = 0; i < 4; ++i) number();
    s_.realScaling = false;
    s_.windowXMin = integer();
    s_.windowXMax = integer();
    s_.windowYMin = integer();
    s_.windowYMax = integer();
  }
  s_.userScaling = true;
  return -1;
}

void Drawer::deviceControl() {
  const int c = stream_.readByte();
  if (c == PlotStream::kEndOfFile) return;
  if (c != 0 && std::strchr("ABEJKLORYZ(", c) != nullptr) return;
  const int64_t start = stream_.tell();
  for (int count = 0;; ++count) {
    const int b = stream_.readByte();
    if (b == ':' || b == PlotStream::kEndOfFile) return;
    if (count == 10) break;  // the eleventh byte, read whatever it is
  }
  // No colon in reach: resume after the next IN, searched from the first parameter.
  stream_.seek(start);
  for (;;) {
    const int b = stream_.readByte();
    if (b == PlotStream::kEndOfFile) return;
    if (b == 'I' || b == 'i') {
      const int n = stream_.readByte();
      if (n == 'N' || n == 'n') return;
      stream_.pushBack(n);
    }
  }
}

void Drawer::characterSize(bool absolute) {
  if (!strictVocabulary() && !more()) {
    // Without sizes: the default characters (absolute), or the default
    // relative size of 0.75 % by 1.5 % of P2 - P1.
    peekForTerminator(stream_, dialect_);
    if (absolute) {
      s_.characterHeight = 150.0f;
      s_.characterWidth = 114.0f;
    } else {
      s_.characterWidth = static_cast<float>(sub32(s_.p2X, s_.p1X)) * 0.75f / 100.0f;
      s_.characterHeight = static_cast<float>(sub32(s_.p2Y, s_.p1Y)) * 1.5f / 100.0f;
    }
    return;
  }
  const float w = number();
  const float h = number();
  if (absolute) {
    s_.characterWidth = w * s_.unitsPerCentimetre;
    s_.characterHeight = h * s_.unitsPerCentimetre;
  } else {
    s_.characterWidth = static_cast<float>(sub32(s_.p2X, s_.p1X)) * w / 100.0f;
    s_.characterHeight = static_cast<float>(sub32(s_.p2Y, s_.p1Y)) * h / 100.0f;
  }
}

bool Drawer::label() {
  if (dialect_ == kDmpl && !strictVocabulary()) {
    // Its height, width and direction, as the translation reads them.
    readDmplLabelOptions(stream_);
  } else if (dialect_ != kHpgl) {
    int c = stream_.readByte();
    if (c == '(') {
      for (;;) {
        c = stream_.readByte();
        if (c == ')' || c == PlotStream::kEndOfFile) break;
        if (c == 'S') {
          s_.characterHeight = number() * 7.0f;
          continue;
        }
        do {
          c = stream_.readByte();
        } while (c != ',' && c != ')' && c != PlotStream::kEndOfFile);
        if (c == ')' || c == PlotStream::kEndOfFile) break;
      }
    } else {
      stream_.pushBack(c);
    }
  }
  char text[kLabelCapacity + 1];
  std::size_t n = 0;
  if (readLabelText(stream_, s_.labelTerminator, text, kLabelCapacity, &n) != kLabelComplete) {
    failDrawing(kErrorLabelTerminator);
    return false;
  }
  // DT t,0: the terminator is drawn too, as the label's last character.
  if (s_.labelTerminatorPrinted && n < kLabelCapacity) {
    text[n++] = static_cast<char>(s_.labelTerminator);
    text[n] = '\0';
  }
  // Heights run along plot Y: the paper's Y, or its X after a quarter turn.
  const bool quarter = s_.rotation == 90 || s_.rotation == 270;
  const bool onWidth = (settings.plotter.rotation != 0) != quarter;
  const double extent = onWidth ? s_.screenWidth : s_.screenHeight;
  const auto hp = static_cast<float>(extent * s_.zoom * s_.characterHeight /
                                     plottingExtent(quarter ? kAxisX : kAxisY));
  const int32_t m = truncToInt32(hp / 8.0f);
  if (strictVocabulary()) {
    drawLabelAtPosition(text, n, labelQuarterTurns(), hp, m);
    return true;
  }
  // Placed as a plotter places it: by the label origin, line by line at its
  // carriage returns and line feeds; the pen then stands where the next
  // character would go, or back at the origin point (labelEnd).
  const double userX = exactPlotX(), userY = exactPlotY();
  const double originX = userToPlotter(kAxisX, userX);
  const double originY = userToPlotter(kAxisY, userY);
  LabelEnd end;
  const int origin = dialect_ == kHpgl ? s_.labelOrigin : 1;
  layoutLabel(text, n, origin, s_.characterWidth, s_.characterHeight, s_.labelDirection,
              labelSpacing(), pieces_, end);
  if (!drawLabelStrokes(originX, originY, text, hp)) return false;
  if (!penMovedTo(originX + end.pen.x, originY + end.pen.y)) return false;
  // Back at the origin point, the pen stands exactly where it stood.
  if (!labelOriginConcatenates(origin, s_.textPath)) setPlotPosition(userX, userY);
  s_.carriageX = roundToInt32(originX + end.carriage.x);
  s_.carriageY = roundToInt32(originY + end.carriage.y);
  return true;
}

bool Drawer::drawLabelStrokes(double originX, double originY, const char* text, float hp) {
  // The characters' strokes in plotter units, in the cells the layout gives
  // and turned with the label, mapped like every other stroke: the screen
  // shows them at the label's true size and angle. A plotter's pen draws
  // them solid whatever the line type.
  const bool patterned = lineStyle_ != PlotLineStyle::kSolid;
  if (patterned) setPlotLineStyle(PlotLineStyle::kSolid);
  const double a = s_.labelDirection / kDegreesPerRadian, c = std::cos(a), sn = std::sin(a);
  const double width = s_.characterWidth, height = s_.characterHeight;
  const double space = characterStep(width, labelSpacing());
  // SL leans the characters: each point moves along by the slant times its height.
  const double slant = s_.labelSlant;
  bool open = true;
  for (const PlacedLabelPiece& piece : pieces_) {
    if (piece.length == 0) continue;
    const double x0 = originX + piece.at.x, y0 = originY + piece.at.y;
    auto at = [&](double along, double across) {
      return PlotPoint{roundToInt32(x0 + along * c - across * sn),
                       roundToInt32(y0 + along * sn + across * c)};
    };
    if (std::fabs(hp) < kSmallestLabelPixels) {
      // Too small to read: one line for the text, half its height up.
      const double length = (static_cast<double>(piece.length) - 1.0) * space + width;
      open = figureStroke(at(0.0, height / 2), at(length, height / 2));
      if (!open) break;
      continue;
    }
    for (std::size_t k = 0; k < piece.length && open; ++k) {
      std::size_t count = 0;
      const FigureSegment* strokes =
          glyphStrokes(static_cast<unsigned char>(text[piece.from + k]), count);
      const double cell = static_cast<double>(k) * space;
      for (std::size_t i = 0; i < count && open; ++i) {
        const FigureSegment& g = strokes[i];
        open = figureStroke(at(cell + g.a.x * width + slant * g.a.y * height, g.a.y * height),
                            at(cell + g.b.x * width + slant * g.b.y * height, g.b.y * height));
      }
    }
    if (!open) break;
  }
  if (patterned) setPlotLineStyle(lineStyle_, linePattern_);
  return open;
}

int Drawer::labelQuarterTurns() const {
  // The label's direction on the screen, to the nearest quarter turn (the
  // font turns no finer); a rotated plotter turns it a quarter more.
  const double degrees = static_cast<double>(s_.labelDirection) + s_.rotation +
                         (settings.plotter.rotation != 0 ? 90.0 : 0.0);
  const int q = static_cast<int>(std::lround(degrees / 90.0)) % 4;
  return q < 0 ? q + 4 : q;
}

void Drawer::labelTerminator() {
  readLabelTerminator(stream_, dialect_);
}

void Drawer::scalingPoints() {
  int32_t v[4] = {};
  int n = 0;
  if (!peekForTerminator(stream_, dialect_))
    for (; n < 4; ++n) v[n] = integer();
  setScalingPoints(v, n);
  if (!strictVocabulary() && inputWindowFollowsScalingPoints()) setClipWindow();
}

void Drawer::tickLength() {
  // A byte that is not part of the lengths is left for the next command.
  int c = stream_.readByte();
  if (!isNumberStart(c)) {
    stream_.pushBack(c);
    s_.tickPositive = 50;
    s_.tickNegative = 50;
    return;
  }
  stream_.pushBack(c);
  s_.tickPositive =
      static_cast<int16_t>(static_cast<uint32_t>(truncToInt32(number() * 100.0)) & 0xFFFF);
  s_.tickNegative = 0;
  c = stream_.readByte();
  stream_.pushBack(c);
  if (isNumberStart(c)) {
    s_.tickNegative =
        static_cast<int16_t>(static_cast<uint32_t>(truncToInt32(number() * 100.0)) & 0xFFFF);
  }
}

bool Drawer::tick(bool xTick) {
  const double x0 = exactPlotX(), y0 = exactPlotY();
  const double extent = scalingWindowExtent(xTick ? kAxisY : kAxisX);
  const double low = extent * s_.tickNegative / 10000.0;
  const double high = extent * s_.tickPositive / 10000.0;
  s_.penDown = false;
  bool open =
      xTick ? moveOrDraw(x0, truncToInt32(y0 - low)) : moveOrDraw(truncToInt32(x0 - low), y0);
  s_.penDown = true;
  open = (xTick ? moveOrDraw(x0, truncToInt32(y0 + high))
                : moveOrDraw(truncToInt32(x0 + high), y0)) && open;
  s_.penDown = false;
  setPlotPosition(x0, y0);
  last_ = {userToPlotter(kAxisX, x0), userToPlotter(kAxisY, y0)};
  return open;
}

bool Drawer::threePointArc(bool relative) {
  double v[5];
  const int n = readNumbers(v, 5);
  if (n < 4) return true;
  const FigurePoint from = pen();
  FigurePoint mid{v[0], v[1]}, to{v[2], v[3]};
  if (relative) {
    mid = {from.x + mid.x, from.y + mid.y};
    to = {from.x + to.x, from.y + to.y};
  }
  ThreePointArc arc;
  if (!kestrova::threePointArc(from, mid, to, n == 5 ? v[4] : -1.0, arc, points_)) {
    // On a line (or points that coincide): the plotter draws a line to the end.
    return moveOrDraw(to.x, to.y);
  }
  return strokeThrough(points_);
}

bool Drawer::rectangle(bool relative, bool fill) {
  double v[2];
  if (readNumbers(v, 2) < 2) return true;
  const FigurePoint a = pen();
  const FigurePoint b = relative ? FigurePoint{a.x + v[0], a.y + v[1]} : FigurePoint{v[0], v[1]};
  rectangleCorners(a, b, points_);
  // The pen stays where it was, as it was.
  if (!fill) return figureOutline(points_, true);
  Rings rings;
  plotterRing(points_, rings);
  return fillRings(rings);
}

bool Drawer::wedge(bool fill) {
  double v[4];
  const int n = readNumbers(v, 4);
  if (n < 3) return true;
  wedgePoints(pen(), v[0], v[1], v[2], n == 4 ? v[3] : -1.0, points_);
  if (!fill) return figureOutline(points_, true);
  Rings rings;
  plotterRing(points_, rings);
  return fillRings(rings);
}

bool Drawer::edgePolygon() {
  peekForTerminator(stream_, dialect_);
  segments_.clear();
  polygon_.edges(segments_);
  for (const PlotSegment& e : segments_)
    if (!figureStroke(e.a, e.b)) return false;
  return true;
}

bool Drawer::fillPolygon() {
  double v[1];
  readNumbers(v, 1);
  return fillRings(polygon_.rings());
}

bool Drawer::bezier(bool relative) {
  // Triples of control point, control point, end; relative ones from the
  // start of each curve. The pen draws or moves as it stands.
  for (int curves = 0; curves < 100000; ++curves) {
    double v[6];
    int n = 0;
    while (n < 6 && more()) v[n++] = number();
    if (n < 6) break;
    const FigurePoint p0 = pen();
    FigurePoint p1{v[0], v[1]}, p2{v[2], v[3]}, p3{v[4], v[5]};
    if (relative) {
      p1 = {p0.x + p1.x, p0.y + p1.y};
      p2 = {p0.x + p2.x, p0.y + p2.y};
      p3 = {p0.x + p3.x, p0.y + p3.y};
    }
    plotPoints_.clear();
    bezierChordPoints(p0, p1, p2, p3, plotPoints_);
    for (const PlotPoint& p : plotPoints_)
      if (!lineTo(p.x, p.y)) return false;
    if (!moveOrDraw(p3.x, p3.y)) return false;
  }
  peekForTerminator(stream_, dialect_);
  return true;
}

int Drawer::run() {
  // The pen starts at plotter 0,0, where the translation starts it too (not
  // at the screen's corner): a plot that draws before it moves draws from there.
  const bool active = graphicsActive();
  const UnpannedPoint start = plotPointUnpanned(0, 0);
  if (active && !graphicsActive()) return kDisplayMaxZoom;
  setScreenPosition(start);
  while (!stream_.endOfFile()) {
    if (keys_ != nullptr && keys_->stopsDrawing()) return kDisplayDone;
    Mnemonic m;
    ++unknown_.commands;
    if (readPairOrMnemonic(stream_, dialect_, m)) {
      const UserPoint p = readPoint();
      if (!moveOrDraw(p.x, p.y)) return kDisplayMaxZoom;
      continue;
    }
    int slot;
    const Action action = classify(m, slot);
    switch (action) {
      case Action::kRelative:
        s_.absolute = false;
        if (dialect_ == kSpgl) s_.penDown = slot == kSlotRelativePenDown;
        break;
      case Action::kAbsolute:
        s_.absolute = true;
        if (dialect_ == kSpgl) s_.penDown = slot == kSlotAbsolutePenDown;
        break;
      case Action::kPenUp:
        s_.penDown = false;
        break;
      case Action::kPenDown:
        s_.penDown = true;
        break;
      case Action::kPolyline:
        if (decodePeCommand(stream_, *this, false) == 0) return kDisplayMaxZoom;
        break;
      case Action::kSelectPen:
        selectPen();
        break;
      case Action::kPenWidth:
        penWidth();
        break;
      case Action::kCircle:
        if (!circle()) return kDisplayMaxZoom;
        break;
      case Action::kArc:
        if (!arc()) return kDisplayMaxZoom;
        break;
      case Action::kLineType:
        lineType();
        break;
      case Action::kUserScaling: {
        const int result = userScaling();
        if (result >= 0) return result;
        break;
      }
      case Action::kIgnored:
        break;
      case Action::kDeviceControl:
        // PCL and PJL around the HP-GL/2 are read past; the plotter's own ESC.
        // sequences are its device control. ESC E resets the printer: the
        // HP-GL/2 state as IN resets it.
        if (dialect_ == kHpgl && m.text[1] == 'E' && !strictVocabulary()) {
          initialise();
          plotPclPalette().reset();
          break;
        }
        if (!skipBeyondTheTables(stream_, dialect_, m, s_.labelTerminator, &plotPclPalette())) {
          deviceControl();
        } else if (takePclPaletteChange()) {
          setPlotColour(displayPenColour(s_.selectedPen));
        }
        break;
      case Action::kAbsoluteCharSize:
        characterSize(true);
        break;
      case Action::kRelativeCharSize:
        characterSize(false);
        break;
      case Action::kLabel:
        if (!label()) return kDisplayFailed;
        break;
      case Action::kLabelTerminator:
        labelTerminator();
        break;
      case Action::kDiscardByte:
        stream_.readByte();
        break;
      case Action::kHome:
        s_.penDown = false;
        if (!moveOrDraw(0, 0)) return kDisplayMaxZoom;
        break;
      case Action::kDiscardNumber:
        number();
        break;
      case Action::kScalingPoints:
        scalingPoints();
        break;
      case Action::kTickLength:
        tickLength();
        break;
      case Action::kXTick:
        if (!tick(true)) return kDisplayMaxZoom;
        break;
      case Action::kYTick:
        if (!tick(false)) return kDisplayMaxZoom;
        break;
      case Action::kOutputGroup:
        skipPast(stream_, terminator_);
        break;
      case Action::kGeneric:
        // BL's label text and SM's character are not commands.
        if (skipBeyondTheTables(stream_, dialect_, m, s_.labelTerminator)) break;
        if (dialect_ == kHpgl) {
          for (;;) {
            const int c = stream_.readByte();
            if (c == terminator_ || c == PlotStream::kEndOfFile) break;
            if (isLetter(c)) {
              stream_.pushBack(c);
              break;
            }
          }
        } else if (!strictVocabulary()) {
          // A plotter does not draw a command's parameters.
          skipNumericParameters(stream_, dialect_);
        }
        break;
      case Action::kLabelOrigin:
        s_.labelOrigin = static_cast<uint8_t>(static_cast<uint32_t>(more() ? integer() : 1) & 0xFF);
        peekForTerminator(stream_, dialect_);
        break;
      case Action::kLabelDirection: {
        // The direction of run and rise; without them (or both 0) along X.
        double v[2];
        const int n = readNumbers(v, 2);
        s_.labelDirection = n == 2 && (v[0] != 0.0 || v[1] != 0.0)
                                ? static_cast<float>(std::atan2(v[1], v[0]) * kDegreesPerRadian)
                                : 0.0f;
        break;
      }
      case Action::kRelativeDirection: {
        double v[2];
        setRelativeDirection(v, readNumbers(v, 2));
        break;
      }
      case Action::kSlant: {
        double v[1];
        setLabelSlant(v, readNumbers(v, 1));
        break;
      }
      case Action::kExtraSpace: {
        double v[2];
        setExtraSpace(v, readNumbers(v, 2));
        break;
      }
      case Action::kTextPath: {
        double v[2];
        setTextPath(v, readNumbers(v, 2));
        break;
      }
      case Action::kInitialise:
        initialise();
        break;
      case Action::kPenColour:
        penColour();
        break;
      case Action::kColourRange: {
        double v[6];
        setColourRange(v, readNumbers(v, 6));
        break;
      }
      case Action::kNumberOfPens: {
        double n[1];
        const int count = readNumbers(n, 1) == 1 ? truncToInt32(n[0]) : 8;
        if (plotPaletteFixed()) break;  // simple colour's palette stays as it is
        setDefaultPalette(count);
        setPlotColour(displayPenColour(s_.selectedPen));
        break;
      }
      case Action::kDefaults:
        peekForTerminator(stream_, dialect_);
        restoreDefaults();
        polygon_.reset();
        setPlotLineStyle(PlotLineStyle::kSolid);
        setClipWindow();
        break;
      case Action::kInputWindow:
        inputWindow();
        break;
      case Action::kRotate:
        rotate();
        break;
      case Action::kCharacterPlot:
        if (!characterPlot()) return kDisplayMaxZoom;
        break;
      case Action::kRelativeArc:
        if (!relativeArc()) return kDisplayMaxZoom;
        break;
      case Action::kChordTolerance: {
        double v[1];
        const int n = readNumbers(v, 1);
        s_.chordByDeviation = n == 1 && truncToInt32(v[0]) == 1;
        break;
      }
      case Action::kFillType: {
        double v[3];
        const int n = readNumbers(v, 3);
        setFillType(v, n);
        break;
      }
      case Action::kWidthUnit: {
        double v[1];
        const int n = readNumbers(v, 1);
        s_.relativeWidths = n == 1 && truncToInt32(v[0]) == 1;
        break;
      }
      case Action::kThreePointArc:
      case Action::kRelThreePointArc:
        if (!threePointArc(action == Action::kRelThreePointArc)) return kDisplayMaxZoom;
        break;
      case Action::kEdgeRectangle:
      case Action::kEdgeRelRectangle:
      case Action::kFillRectangle:
      case Action::kFillRelRectangle:
        if (!rectangle(action == Action::kEdgeRelRectangle || action == Action::kFillRelRectangle,
                       action == Action::kFillRectangle || action == Action::kFillRelRectangle))
          return kDisplayMaxZoom;
        break;
      case Action::kEdgeWedge:
      case Action::kFillWedge:
        if (!wedge(action == Action::kFillWedge)) return kDisplayMaxZoom;
        break;
      case Action::kPolygonMode: {
        double v[1];
        const int n = readNumbers(v, 1);
        polygon_.setMode(n == 1 ? truncToInt32(v[0]) : 0, s_.penDown);
        break;
      }
      case Action::kEdgePolygon:
        if (!edgePolygon()) return kDisplayMaxZoom;
        break;
      case Action::kFillPolygon:
        if (!fillPolygon()) return kDisplayMaxZoom;
        break;
      case Action::kBezier:
      case Action::kRelativeBezier:
        if (!bezier(action == Action::kRelativeBezier)) return kDisplayMaxZoom;
        break;
      case Action::kUnrecognised:
        // HP-GL/2 commands without a slot (BP, CO, MG...) and PJL lines are
        // read with their parameters and draw nothing here; anything else stops.
        if (skipBeyondTheTables(stream_, dialect_, m, s_.labelTerminator)) break;
        // A plotter ignores a command it does not know, unless the file is
        // no plot at all.
        if (!strictVocabulary() &&
            skipUnknownCommand(stream_, dialect_, m,
                               stream_.tell() - static_cast<int64_t>(std::strlen(m.text)),
                               unknown_))
          break;
        failDrawing(kErrorUnrecognisedCommand, m.text);
        return kDisplayFailed;
    }
  }
  if (settings.beepWhenComplete != 0) soundBell();
  return kDisplayDone;
}

}  // namespace

int displayPlot(PlotStream& stream, DisplayKeys* keys) {
  InterpreterState& s = interpreter;
  s.runMode = kRunDisplay;
  s.userScaling = false;
  setPlotPosition(0.0, 0.0);
  s.screenX = s.screenY = 0;
  s.clipXMin = 0;
  s.clipYMin = 0;
  s.clipXMax = s.screenWidth;
  s.clipYMax = s.screenHeight;
  resetInterpreterState(selectDialect(settings.plotter));
  resetPlotPenColours();
  plotPclPalette().reset();
  return Drawer(stream, keys).run();
}

}  // namespace kestrova
