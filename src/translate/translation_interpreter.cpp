#include "translate/translation_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/dialect_table.h"
#include "plotlang/figure_commands.h"
#include "plotlang/figures.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "plotlang/plot_wrappers.h"
#include "plotlang/polyline_encoded.h"
#include "translate/clipped_plot_writer.h"
#include "translate/dxf_writer.h"
#include "translate/stroke_output.h"
#include "translate/translation_log.h"

namespace kestrova {

namespace {

constexpr int kErrorScalingPointsNotSet = 3;
constexpr int kErrorUnrecognisedCommand = 18;
constexpr int kEscape = 27;
constexpr int kSub = 26;
constexpr double kDegreesPerRadian = 360.0 / 6.283185307;

// A circle's radius whatever the sign the arithmetic gave it.
int32_t radiusOf(int64_t r) {
  r = r < 0 ? -r : r;
  return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

inline bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A mnemonic or a slot entry as one number, so that matching is one comparison.
inline uint32_t keyOf(const char* text) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8;
}
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;  // an empty slot matches nothing

// What the dispatch decided; the order of the tests is in classify().
enum class Action : uint8_t {
  kRelative,
  kAbsolute,
  kPenUp,
  kPenDown,
  kPolyline,
  kSelectPen,
  kLineType,
  kPenWidth,
  kCircle,
  kArc,
  kLabel,
  kOutputGroup,
  kDeviceControl,
  kUserScaling,
  kLabelDirection,
  kRelativeDirection,
  kSlant,
  kExtraSpace,
  kTextPath,
  kLabelTerminator,
  kAbsoluteCharSize,
  kRelativeCharSize,
  kLabelOrigin,
  kHome,
  kScalingPoints,
  kTickLength,
  kXTick,
  kYTick,
  kDiscardByte,
  kEndOfPlot,
  kGeneric,
  kUnrecognised,
  // The extended reading (not with the strict vocabulary).
  kInitialise,
  kDefaults,
  kInputWindow,
  kRotate,
  kCharacterPlot,
  kChordTolerance,
  kFillType,
  kWidthUnit,
  kRelativeArc,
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
  kPjlLine,
  kExtendedIgnored,
};

// The run's DXF writer hooks count into the run being interpreted.
TranslationRun* gCountingRun = nullptr;
void countEntity() {
  if (gCountingRun != nullptr) gCountingRun->countVector();
}

class Translator final : public PolylineOutput {
 public:
  Translator(PlotStream& stream, TranslationRun& run)
      : stream_(stream), run_(run), s_(interpreter), dialect_(validDialect(interpreter.dialect)) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const char* entry = kDialectTable[dialect_][slot];
      keys_[slot] = entry[0] == 0 ? kNoEntry : keyOf(entry);
    }
    outputGroupLetter_ = kDialectTable[dialect_][kSlotOutputGroup][0];
    terminator_ = commandTerminator(dialect_);
  }

  TranslationEnd run();
  const char* otherDialectOfFile();
  // The count of unknown commands skipped and the first of them, in the log.
  void logUnknownCommands();

  void penSelected(int32_t pen) override {
    // The decoder leaves the pen's colour index as the selected pen; the layer
    // is looked up from the pen itself, as for a select-pen command.
    // A pen beyond 0..8 is clamped once: one pen gives the layer and the width.
    if (run_.plot()) {
      writePenSelection(run_, clampPen(pen));
    } else {
      s_.selectedPen = static_cast<uint8_t>(clampPen(pen));
    }
  }
  bool pointReached(int32_t x, int32_t y, bool zoom) override {
    lineTo(x, y, zoom);
    return true;
  }

 private:
  bool is(uint32_t key, int slot) const { return keys_[slot] == key; }
  Action classify(const Mnemonic& m, int& slot) const;

  float number() { return readNumber(stream_, dialect_); }
  int32_t integer() { return truncToInt32(number()); }
  bool more() { return parameterFollows(stream_, dialect_); }
  // Two numbers as a point in file units: absolute, or relative to the plot position.
  FigurePoint readPoint();
  FigurePoint pen() const { return {exactPlotX(), exactPlotY()}; }
  static PlotPoint toPlotter(FigurePoint u) { return userPointToPlotter(u); }
  [[gnu::always_inline]] inline void moveOrDraw(double x, double y);
  // The pen goes from the output point to (x, y), plotter units: a stroke
  // when it is down, recorded instead in polygon mode.
  [[gnu::always_inline]] inline void lineTo(int32_t x, int32_t y, bool zoom);
  // A stroke of a figure, drawn whatever the pen flag (a circle, an edge).
  void figureStroke(PlotPoint a, PlotPoint b);
  // The figure's outline through points in user units, stroke by stroke.
  void figureOutline(const std::vector<FigurePoint>& user, bool close);
  // The hatch or solid fill of rings in plotter units.
  void fillRings(const Rings& rings);
  double chordFor(double tolerance, double radius) const {
    return chordAngle(tolerance, s_.chordByDeviation, radius);
  }
  // Moves the pen (raised) to a point in plotter units that it reached by
  // itself (after a label, CP): the output point and the plot position follow.
  void penMovedTo(double x, double y);
  // Reads a command's numbers; as many as are given, up to `most`.
  int readNumbers(double* values, int most);
  // In a plot run a command the translation interpreted is copied whole.
  void copyIfPlot(int slot, int64_t from) {
    if (run_.plot()) copyInterpretedCommand(stream_, run_, slot, from, stream_.tell());
  }
  void initialise();
  void inputWindow();
  void characterPlot(int64_t from);
  void chordTolerance(int64_t from);
  void fillType();
  void widthUnit(int64_t from);
  void relativeArc();
  void threePointArc(bool relative);
  void rectangle(bool relative, bool fill);
  void wedge(bool fill);
  void polygonMode();
  void edgePolygon();
  void fillPolygon();
  void bezier(bool relative);
  void extendedIgnored(int slot);
  void arcFrom(FigurePoint centre, double sweep, double tolerance);
  // True when the view's window holds all of the arc (on the paper).
  bool arcInsideView(const ArcGeometry& g) const;
  // The output point on the paper (turned by RO), fitted.
  PlotPoint outputPoint() const { return onPaper(s_.outputX, s_.outputY); }
  PlotPoint onPaper(int32_t x, int32_t y) const {
    rotatedToPaper(x, y);
    return run_.fit.enabled ? fitPoint(run_.fit, x, y) : PlotPoint{x, y};
  }
  // A circle or an arc's centre on the paper.
  static PlotPoint paperPoint(int32_t x, int32_t y) {
    rotatedToPaper(x, y);
    return {x, y};
  }
  void rotate(int64_t from);
  int layer() const { return layerForPen(s_.selectedPen); }

  // Logs a command the translation does not interpret; with `consume` its
  // parameters are read (and copied when `copy`), else left in the stream.
  void genericHandling(int slot, bool copy) { genericHandling(slot, copy, dialect_ == kHpgl); }
  void genericHandling(int slot, bool copy, bool consume);
  void characterSize(int slot);
  void selectPen();
  void lineType();
  void penWidth();
  void setPenWidths();
  void circle();
  // A circle about `centre` (plotter units of the rotated system): whole as
  // a circle where the view and the input window show all of it, else as
  // its chords, clipped.
  void placeCircle(PlotPoint centre, int32_t r, double tolerance);
  static bool circleInside(PlotPoint centre, int32_t r, int32_t xmin, int32_t ymin, int32_t xmax,
                           int32_t ymax);
  // DM/PL and SPGL: a relative circle's centre is where the pen goes on from.
  void moveToRelativeCentre(FigurePoint centre);
  void arc();
  void label();
  // A label in a zoomed run: written (DXF) or copied (plot) when the view
  // shows any of it, fitted with the strokes; `end` as layoutLabel gives it,
  // in plotter units.
  void zoomedLabel(LabelEnd& end);
  bool labelInView(const std::vector<PlacedLabelPiece>& pieces) const;
  // DM/PL's label options in force for a clipped plot: the last height and
  // direction options read, as written, and whether a label left out of the
  // plot carried some.
  void noteDmplOptions(const std::string& group);
  std::string dmplOptionsInForce() const;
  void deviceControl(const Mnemonic& m);
  void userScaling();
  void labelDirection();
  void readLabelDirection();
  void labelTerminator();
  void scalingPoints();
  void tickLength();
  void tick(bool xTick);
  // Before the scaling changes in a plot run: strokes a tap writes out now
  // must be written in the scaling they were drawn in.
  void beforeScalingChanges() {
    if (run_.tap != nullptr && run_.plot()) run_.tap->beforePlacedWrite(run_);
  }
  // VS for a run with a tap: handled as ever, its speed told to the tap.
  void velocity();

  PlotStream& stream_;
  TranslationRun& run_;
  InterpreterState& s_;
  const Dialect dialect_;
  uint32_t keys_[kSlotCount];
  char outputGroupLetter_;
  int terminator_;
  PolygonBuffer polygon_;             // polygon mode (PM)
  std::vector<FigurePoint> points_;  // scratch
  std::vector<PlotPoint> plotPoints_;
  std::vector<PlotSegment> segments_;
  std::string label_;                // scratch
  std::string dmplHeight_, dmplDirection_;
  bool dmplOptionsStale_ = false;
};

Action Translator::classify(const Mnemonic& m, int& slot) const {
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
  if (is(k, kSlotLineType)) return Action::kLineType;
  if (is(k, kSlotPenWidth)) return Action::kPenWidth;
  if (is(k, kSlotCircle)) return Action::kCircle;
  if (is(k, kSlotArc)) return Action::kArc;
  if (is(k, kSlotLabel)) return Action::kLabel;
  // The output and status group takes every mnemonic of its letter, except the
  // label terminator and the one-character command that DM/PL also spells
  // with an E: those have handlers of their own further down.
  if (m.text[0] == outputGroupLetter_ && !is(k, kSlotLabelTerminator) && !is(k, kSlotOneCharacter))
    return Action::kOutputGroup;
  if (first == kEscape) return Action::kDeviceControl;
  if (is(k, kSlotUserScaling)) return Action::kUserScaling;
  if (is(k, kSlotLabelDirection)) return Action::kLabelDirection;
  if (dialect_ == kHpgl && !strictVocabulary() && is(k, kSlotRelativeDirection))
    return Action::kRelativeDirection;
  if (dialect_ == kHpgl && !strictVocabulary() && is(k, kSlotSlant)) return Action::kSlant;
  if (dialect_ == kHpgl && !strictVocabulary() && is(k, kSlotExtraSpace))
    return Action::kExtraSpace;
  if (dialect_ == kHpgl && !strictVocabulary() && is(k, kSlotTextPath)) return Action::kTextPath;
  if (is(k, kSlotLabelTerminator)) return Action::kLabelTerminator;
  if (is(k, kSlotAbsoluteCharSize)) return Action::kAbsoluteCharSize;
  if (is(k, kSlotRelativeCharSize)) return Action::kRelativeCharSize;
  if (is(k, kSlotLabelOrigin)) return Action::kLabelOrigin;
  if (is(k, kSlotHome)) return Action::kHome;
  if (is(k, kSlotScalingPoints)) return Action::kScalingPoints;
  if (is(k, kSlotTickLength)) return Action::kTickLength;
  if (is(k, kSlotXTick)) return Action::kXTick;
  if (is(k, kSlotYTick)) return Action::kYTick;
  if (is(k, kSlotOneCharacter)) return Action::kDiscardByte;
  if (first == 0 || first == 0xFF || first == ';' || first == kSub || first == ' ' ||
      is(k, kSlotEndOfPlot))
    return Action::kEndOfPlot;
  if (!strictVocabulary()) {
    if (dialect_ != kDmpl) {
      // Figures and settings a plotter acts on that the tables leave generic.
      if (is(k, kSlotInitialise)) return Action::kInitialise;
      if (is(k, kSlotInputWindow)) return Action::kInputWindow;
      if (is(k, kSlotRotate)) return Action::kRotate;
      if (is(k, kSlotChordTolerance) && dialect_ == kHpgl) return Action::kChordTolerance;
      if (is(k, kSlotFillType)) return Action::kFillType;
      if (is(k, kSlotRelativeArc)) return Action::kRelativeArc;
      if (is(k, kSlotEdgeRectangle)) return Action::kEdgeRectangle;
      if (is(k, kSlotEdgeRelRectangle)) return Action::kEdgeRelRectangle;
      if (is(k, kSlotFillRectangle)) return Action::kFillRectangle;
      if (is(k, kSlotFillRelRectangle)) return Action::kFillRelRectangle;
      if (is(k, kSlotEdgeWedge)) return Action::kEdgeWedge;
      if (is(k, kSlotFillWedge)) return Action::kFillWedge;
    }
    if (dialect_ == kHpgl) {
      if (is(k, kSlotDefaults)) return Action::kDefaults;
      if (is(k, kSlotCharacterPlot)) return Action::kCharacterPlot;
      if (is(k, kSlotWidthUnit)) return Action::kWidthUnit;
      if (is(k, kSlotThreePointArc)) return Action::kThreePointArc;
      if (is(k, kSlotRelThreePointArc)) return Action::kRelThreePointArc;
      if (is(k, kSlotPolygonMode)) return Action::kPolygonMode;
      if (is(k, kSlotEdgePolygon)) return Action::kEdgePolygon;
      if (is(k, kSlotFillPolygon)) return Action::kFillPolygon;
      if (isPjlLine(m)) return Action::kPjlLine;
    }
  }
  for (int s = 2; s < kSlotCount; ++s) {
    if (is(k, s)) {
      slot = s;
      return Action::kGeneric;
    }
  }
  slot = findExtendedSlot(m, dialect_);
  if (slot == kSlotBezier) return Action::kBezier;
  if (slot == kSlotRelativeBezier) return Action::kRelativeBezier;
  if (slot >= 0) return Action::kExtendedIgnored;
  return Action::kUnrecognised;
}

FigurePoint Translator::readPoint() {
  float x, y;
  readNumberPair(stream_, dialect_, x, y);
  if (s_.absolute) return {x, y};
  if (exactPlotX() == s_.plotX && exactPlotY() == s_.plotY && x == std::trunc(x) &&
      y == std::trunc(y)) {
    // Whole numbers from a whole position, as they always were.
    return {static_cast<double>(truncToInt32(static_cast<double>(x) + s_.plotX)),
            static_cast<double>(truncToInt32(static_cast<double>(y) + s_.plotY))};
  }
  // Fractions are kept, so that a relative polygon closes where it began.
  return {exactPlotX() + x, exactPlotY() + y};
}

// The value as a 32-bit integer when it is one exactly.
inline bool wholeValue(double v, int32_t& out) {
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  out = static_cast<int32_t>(v);
  return out == v;
}

inline void Translator::moveOrDraw(double x, double y) {
  int32_t ix, iy, tx, ty;
  if (wholeValue(x, ix) && wholeValue(y, iy)) {
    // Whole user units, the plot files' usual case, the short way.
    s_.plotX = ix;
    s_.plotY = iy;
    s_.exactX = ix;
    s_.exactY = iy;
    tx = applyUserScaling(kAxisX, ix);
    ty = applyUserScaling(kAxisY, iy);
  } else {
    setPlotPosition(x, y);
    tx = userToPlotter(kAxisX, x);
    ty = userToPlotter(kAxisY, y);
  }
  lineTo(tx, ty, run_.zoom);
  s_.carriageX = tx;
  s_.carriageY = ty;
}

inline void Translator::lineTo(int32_t x, int32_t y, bool zoom) {
  if (polygon_.active()) {
    polygon_.record(s_.penDown, {s_.outputX, s_.outputY}, {x, y});
  } else {
    outputStroke(run_, s_.outputX, s_.outputY, x, y, zoom);
  }
  s_.outputX = x;
  s_.outputY = y;
}

void Translator::figureStroke(PlotPoint a, PlotPoint b) {
  const bool down = s_.penDown;
  s_.penDown = true;
  outputStroke(run_, a.x, a.y, b.x, b.y, run_.zoom);
  s_.penDown = down;
}

void Translator::figureOutline(const std::vector<FigurePoint>& user, bool close) {
  if (user.size() < 2) return;
  PlotPoint previous = toPlotter(user[0]);
  const PlotPoint first = previous;
  for (std::size_t i = 1; i < user.size(); ++i) {
    const PlotPoint next = toPlotter(user[i]);
    figureStroke(previous, next);
    previous = next;
  }
  if (close && (previous.x != first.x || previous.y != first.y)) figureStroke(previous, first);
}

void Translator::fillRings(const Rings& rings) {
  segments_.clear();
  fillLines(rings, segments_);
  for (const PlotSegment& l : segments_) figureStroke(l.a, l.b);
}

void Translator::penMovedTo(double x, double y) {
  s_.outputX = roundToInt32(x);
  s_.outputY = roundToInt32(y);
  setPlotPositionAtPlotter(s_.outputX, s_.outputY);
  forgetPenPosition(run_);
}

int Translator::readNumbers(double* values, int most) {
  int n = 0;
  while (n < most && more()) values[n++] = number();
  peekForTerminator(stream_, dialect_);
  return n;
}

void Translator::genericHandling(int slot, bool copy, bool consume) {
  if (dialect_ == kHpgl && consume && !strictVocabulary() &&
      (slot == kSlotBufferLabel || slot == kSlotSymbolMode)) {
    // Their parameter is text, letters and all: BL's runs to the label
    // terminator, SM's is one character.
    logIgnoredCommand(run_.log, anySlotEntry(dialect_, slot));
    const int64_t from = stream_.tell();
    std::string text;
    if (slot == kSlotBufferLabel) {
      readLabel(stream_, text);
    } else if (!peekForTerminator(stream_, dialect_)) {
      const int c = stream_.readByte();
      if (c != PlotStream::kEndOfFile) text.push_back(static_cast<char>(c));
      peekForTerminator(stream_, dialect_);
    }
    if (run_.log != nullptr) run_.log->write(text.data(), text.size());
    if (copy) copyIfPlot(slot, from);
    return;
  }
  logIgnoredCommand(run_.log, anySlotEntry(dialect_, slot));
  if (slot == kSlotOutputGroup) {
    int c = stream_.readByte();  // the group's second letter
    if (c != PlotStream::kEndOfFile && run_.log != nullptr) run_.log->put(static_cast<char>(c));
  }
  if (consume) {
    passCommandThrough(stream_, run_, slot, copy);
  } else if (!strictVocabulary()) {
    // The parameters of a command not acted on are its own: never coordinates.
    if (dialect_ == kSpgl) {
      passCommandThrough(stream_, run_, slot, false);
    } else if (dialect_ == kDmpl) {
      skipNumericParameters(stream_, dialect_);
    }
  }
}

void Translator::characterSize(int slot) {
  const int64_t from = stream_.tell();
  if (strictVocabulary() && run_.plot()) {
    genericHandling(slot, true, true);
    return;
  }
  if (!strictVocabulary() && !more()) {
    // Without parameters: the default size (absolute) or the default
    // relative size of 0.75 % by 1.5 % of P2 - P1.
    if (slot == kSlotAbsoluteCharSize) {
      s_.characterHeight = 150.0f;
      s_.characterWidth = 114.0f;
    } else {
      s_.characterWidth = static_cast<float>(sub32(s_.p2X, s_.p1X)) * 0.75f / 100.0f;
      s_.characterHeight = static_cast<float>(sub32(s_.p2Y, s_.p1Y)) * 1.5f / 100.0f;
    }
  } else {
    const float width = number();
    const float height = number();
    if (slot == kSlotAbsoluteCharSize) {
      s_.characterWidth = width * s_.unitsPerCentimetre;
      s_.characterHeight = height * s_.unitsPerCentimetre;
    } else {
      s_.characterWidth = static_cast<float>(sub32(s_.p2X, s_.p1X)) * width / 100.0f;
      s_.characterHeight = static_cast<float>(sub32(s_.p2Y, s_.p1Y)) * height / 100.0f;
    }
  }
  if (run_.plot()) {
    // Copied whole in SPGL as in HPGL: left in the stream, the sizes would be
    // read as a coordinate pair and move the pen.
    const int64_t to = stream_.tell();
    stream_.seek(from);
    genericHandling(slot, true, true);
    if (stream_.tell() < to) stream_.seek(to);
  }
}

void Translator::selectPen() {
  if (run_.plot()) {
    copySelectPen(stream_, run_);
    return;
  }
  if (peekForTerminator(stream_, dialect_)) {
    s_.selectedPen = 1;
    return;
  }
  s_.selectedPen = static_cast<uint8_t>(static_cast<uint32_t>(integer()) & 0xFF);
  // The width of a fat line in a DXF drawing is a width in plotter units.
  lineThicknessForPen(s_.selectedPen, kThicknessPlotterUnits);
}

void Translator::lineType() {
  if (run_.plot()) {
    copyNumericParameters(stream_, run_, kSlotLineType);
    return;
  }
  if (peekForTerminator(stream_, dialect_)) {
    s_.outputLineType = 0;
    return;
  }
  if (strictVocabulary()) {
    s_.outputLineType = static_cast<uint8_t>(static_cast<uint32_t>(integer()) & 0xFF);
    if (dialect_ == kDmpl) return;
    int c = stream_.readByte();
    if (isNumberStart(c)) {
      do {
        c = stream_.readByte();
      } while (c != terminator_ && !isLetter(c) && c != PlotStream::kEndOfFile);
    }
    if (isLetter(c)) stream_.pushBack(c);
    return;
  }
  // The adaptive line types (negative) take the DXF line type of their pattern.
  const int32_t type = integer();
  const int32_t magnitude = type < 0 ? -type : type;
  s_.outputLineType = static_cast<uint8_t>(
      type < 0 && magnitude <= 8 ? magnitude : static_cast<uint32_t>(type) & 0xFF);
  if (dialect_ == kDmpl) return;
  // The pattern length and HP-GL/2's mode, which the DXF line types do not
  // use, are read only when numbers follow ("LT2 1.5;", but "LT ESC%1A" is no
  // pattern): kept, and never coordinates.
  double v[2];
  setLinePattern(v, readNumbers(v, 2));
}

void Translator::penWidth() {
  if (run_.plot()) {
    const int64_t from = stream_.tell();
    copyNumericParameters(stream_, run_, kSlotPenWidth);
    if (!strictVocabulary()) {
      // The widths count here too: a solid fill is made of lines a pen width apart.
      const int64_t to = stream_.tell();
      stream_.seek(from);
      setPenWidths();
      stream_.seek(to);
    }
  } else if (strictVocabulary()) {
    if (!peekForTerminator(stream_, dialect_)) {
      const float width = number();
      const auto pen = static_cast<int8_t>(static_cast<uint32_t>(integer()) & 0xFF);
      s_.penWidth[pen <= 0 ? 0 : pen > 8 ? 8 : pen] = width;
    }
  } else {
    setPenWidths();
  }
  s_.thickLines = true;
}

void Translator::setPenWidths() {
  double values[2];
  const int n = readNumbers(values, 2);
  kestrova::setPenWidths(values, n);
  lineThicknessForPen(s_.selectedPen, kThicknessPlotterUnits);
}

void Translator::circle() {
  if (run_.zoom && strictVocabulary()) {
    // The strict reading leaves circles out of a zoomed DXF and copies them
    // unclipped into a clipped plot.
    logCircle(run_.log, s_.outputX, s_.outputY);
    if (dialect_ == kHpgl) {
      const PlotPoint at = outputPoint();
      writePenUpMove(run_, at.x, at.y);
      genericHandling(kSlotCircle, true);
      markPenRaised(run_);
    } else {
      genericHandling(kSlotCircle, false, false);
      moveToRelativeCentre(readPoint());
      number();
    }
    s_.penDown = false;
    return;
  }
  if (dialect_ == kHpgl) {
    const int32_t atX = s_.outputX, atY = s_.outputY;
    const float r = number();
    double tolerance = -1.0;
    if (!peekForTerminator(stream_, dialect_)) tolerance = number();  // chord tolerance
    if (uniformUserScaling() || strictVocabulary()) {
      // A radius is a length: it takes the scale of the X axis, not its offset.
      const int32_t ri = truncToInt32(r);
      const int64_t scaled = sub32(applyUserScaling(kAxisX, ri), applyUserScaling(kAxisX, 0));
      placeCircle({atX, atY}, radiusOf(scaled), tolerance);
    } else {
      // Scales that differ between the axes make the circle an ellipse.
      points_.clear();
      appendArcPoints(points_, pen(), r, 0.0, 360.0, chordFor(tolerance, r));
      figureOutline(points_, false);
    }
  } else {
    const FigurePoint c = readPoint();
    const PlotPoint centre{truncToInt32(c.x), truncToInt32(c.y)};
    moveToRelativeCentre(c);
    const int64_t r = integer();
    placeCircle(centre, radiusOf(r), -1.0);
  }
  s_.penDown = false;
}

bool Translator::circleInside(PlotPoint centre, int32_t r, int32_t xmin, int32_t ymin,
                              int32_t xmax, int32_t ymax) {
  return static_cast<int64_t>(centre.x) - r >= xmin && static_cast<int64_t>(centre.x) + r <= xmax &&
         static_cast<int64_t>(centre.y) - r >= ymin && static_cast<int64_t>(centre.y) + r <= ymax;
}

void Translator::placeCircle(PlotPoint centre, int32_t r, double tolerance) {
  // Whole where nothing clips it: the input window (in the rotated system)
  // and, zoomed, the view's window (on the paper).
  const PlotPoint onPaperCentre = paperPoint(centre.x, centre.y);
  bool whole = !s_.inputWindow ||
               circleInside(centre, r, s_.inputXMin, s_.inputYMin, s_.inputXMax, s_.inputYMax);
  if (run_.zoom && whole)
    whole = circleInside(onPaperCentre, r, s_.clipXMin, s_.clipYMin, s_.clipXMax, s_.clipYMax);
  if (!whole) {
    // Its chords, each clipped as a stroke is: what the view shows of it (a
    // circle wholly outside leaves nothing).
    const int32_t vectors = run_.vectorsWritten;
    plotPoints_.clear();
    circleChordPoints(centre, r, tolerance, plotPoints_);
    for (std::size_t i = 1; i < plotPoints_.size(); ++i)
      figureStroke(plotPoints_[i - 1], plotPoints_[i]);
    if (run_.zoom && run_.vectorsWritten == vectors) logCircle(run_.log, s_.outputX, s_.outputY);
    return;
  }
  const PlotPoint at =
      run_.fit.enabled ? fitPoint(run_.fit, onPaperCentre.x, onPaperCentre.y) : onPaperCentre;
  const int32_t radius =
      run_.fit.enabled ? truncToInt32(std::fabs(r * run_.fit.factor)) : r;
  if (run_.plot()) {
    writeCircleCommand(run_, at, radius, tolerance);
  } else {
    writeCircle(layer(), at.x, at.y, radius);
  }
}

void Translator::moveToRelativeCentre(FigurePoint centre) {
  if (s_.absolute) return;
  // The centre becomes the base of the next relative pair; the next stroke
  // starts there too, not where the pen stood before the circle.
  setPlotPosition(centre.x, centre.y);
  s_.outputX = userToPlotter(kAxisX, centre.x);
  s_.outputY = userToPlotter(kAxisY, centre.y);
}

void Translator::arc() {
  // HPGL's AA is the absolute arc whatever PA or PR last set; the relative
  // one is AR. DM/PL and SPGL take the centre as a coordinate pair.
  FigurePoint centre;
  if (dialect_ == kHpgl && !strictVocabulary()) {
    centre.x = number();
    centre.y = number();
  } else {
    centre = readPoint();
  }
  const float sweep = number();
  double tolerance = -1.0;
  if (dialect_ == kHpgl && !peekForTerminator(stream_, dialect_)) tolerance = number();
  // Whole user units as ever while scaling is off; fractions count under it.
  if (!s_.userScaling) centre = {std::trunc(centre.x), std::trunc(centre.y)};
  arcFrom(centre, sweep, tolerance);
}

void Translator::relativeArc() {
  const float dx = number(), dy = number();
  const float sweep = number();
  double tolerance = -1.0;
  if (!peekForTerminator(stream_, dialect_)) tolerance = number();
  arcFrom({exactPlotX() + dx, exactPlotY() + dy}, sweep, tolerance);
}

void Translator::arcFrom(FigurePoint centre, double sweepDegrees, double tolerance) {
  const int16_t sweep = arcSweep(sweepDegrees);
  const double fromX = exactPlotX() - centre.x, fromY = exactPlotY() - centre.y;
  if (!uniformUserScaling() && !strictVocabulary()) {
    // An ellipse in plotter units: chords in user units, each point scaled.
    const double radius = std::hypot(fromX, fromY);
    const double start = std::atan2(fromY, fromX) * kDegreesPerRadian;
    points_.clear();
    appendArcPoints(points_, centre, radius, start, sweep, chordFor(tolerance, radius));
    for (std::size_t i = 1; i < points_.size(); ++i) moveOrDraw(points_[i].x, points_[i].y);
    run_.countVector();
    return;
  }
  const int32_t cx = userToPlotter(kAxisX, centre.x);
  const int32_t cy = userToPlotter(kAxisY, centre.y);

  const double dx = static_cast<double>(cx) - s_.outputX, dy = static_cast<double>(cy) - s_.outputY;
  // Radii beyond 16 bits are kept whole rather than wrapped.
  const int32_t r = truncToInt32(std::sqrt(dx * dx + dy * dy));

  // The end of the arc: the start turned about the centre by the sweep.
  const FigurePoint endPoint = arcEndPoint(centre, sweep);
  const double endX = endPoint.x, endY = endPoint.y;
  const int32_t outEndX = userToPlotter(kAxisX, endX);
  const int32_t outEndY = userToPlotter(kAxisY, endY);

  if (polygon_.active() || s_.inputWindow) {
    // Recorded for the polygon, or clipped to the input window: chords.
    plotPoints_.clear();
    arcChordPoints({cx, cy}, r, std::atan2(fromY, fromX) * kDegreesPerRadian, sweep, tolerance,
                   plotPoints_);
    // The last chord ends where the pen ends.
    if (!plotPoints_.empty() && !strictVocabulary()) plotPoints_.back() = {outEndX, outEndY};
    for (const PlotPoint& p : plotPoints_) lineTo(p.x, p.y, run_.zoom);
  } else if (r != 0 && s_.penDown) {
    // With the pen up a plotter moves along the arc without drawing it. The
    // arc starts exactly at the pen (the tables' reading cut the angle to a
    // whole degree).
    const double exact = std::atan2(fromY, fromX) * kDegreesPerRadian;
    const double a = strictVocabulary() ? std::trunc(exact) : exact;
    // More than a full turn draws nothing more; the angles stay in 16 bits.
    const int32_t span = sweep > 360 ? 360 : sweep < -360 ? -360 : sweep;
    const PlotPoint pc = paperPoint(cx, cy);
    const int32_t turn = s_.rotation;
    ArcGeometry g{pc.x, pc.y, r, (span < 0 ? a + span : a) + turn, (span < 0 ? a : a + span) + turn};
    if (run_.zoom && !strictVocabulary() && !arcInsideView(g)) {
      // What the view shows of it: its chords, each clipped as a stroke is
      // (an arc wholly outside leaves nothing).
      plotPoints_.clear();
      arcChordPoints({cx, cy}, r, std::atan2(fromY, fromX) * kDegreesPerRadian, sweep, tolerance,
                     plotPoints_);
      for (const PlotPoint& p : plotPoints_) lineTo(p.x, p.y, run_.zoom);
    } else if (run_.plot()) {
      const PlotPoint end = onPaper(outEndX, outEndY);
      const PlotPoint c = onPaper(cx, cy);
      writeArcCommand(run_, outputPoint(), c.x, c.y, sweep, end);
    } else {
      if (run_.fit.enabled) g = fitArc(run_.fit, g);
      if (g.r != 0) writeArc(layer(), g.cx, g.cy, g.r, g.start, g.end);
    }
  }
  run_.countVector();
  setPlotPosition(endX, endY);
  s_.outputX = outEndX;
  s_.outputY = outEndY;
}

bool Translator::arcInsideView(const ArcGeometry& g) const {
  // The ends, and every quarter of the circle the arc passes through.
  double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
  auto take = [&](double degrees) {
    const double a = degrees / kDegreesPerRadian;
    const double x = g.cx + g.r * std::cos(a), y = g.cy + g.r * std::sin(a);
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  };
  take(g.start);
  take(g.end);
  for (int64_t q = static_cast<int64_t>(std::ceil(g.start / 90.0)); q * 90 <= g.end; ++q)
    take(static_cast<double>(q * 90));
  return xmin >= s_.clipXMin && xmax <= s_.clipXMax && ymin >= s_.clipYMin && ymax <= s_.clipYMax;
}

void Translator::threePointArc(bool relative) {
  double v[5];
  const int n = readNumbers(v, 5);
  if (n < 4) return;
  const FigurePoint from = pen();
  FigurePoint mid{v[0], v[1]}, to{v[2], v[3]};
  if (relative) {
    mid = {from.x + mid.x, from.y + mid.y};
    to = {from.x + to.x, from.y + to.y};
  }
  const double tolerance = n == 5 ? v[4] : -1.0;
  ThreePointArc arc;
  if (!kestrova::threePointArc(from, mid, to, tolerance, arc, points_)) {
    // On a line (or points that coincide): the plotter draws a line to the end.
    moveOrDraw(to.x, to.y);
    return;
  }
  const FigurePoint centre = arc.centre;
  const double a0 = arc.start, sweep = arc.sweep, radius = arc.radius;
  const bool exact = uniformUserScaling() && !polygon_.active() && !run_.plot() && !run_.zoom &&
                     !run_.fit.enabled && !s_.inputWindow;
  if (exact && s_.penDown) {
    const PlotPoint c = paperPoint(userToPlotter(kAxisX, centre.x), userToPlotter(kAxisY, centre.y));
    const int32_t r = truncToInt32(lengthInPlotterUnits(radius));
    const double turn = s_.rotation;
    if (r > 0)
      writeArc(layer(), c.x, c.y, r, (sweep < 0 ? a0 + sweep : a0) + turn,
               (sweep < 0 ? a0 : a0 + sweep) + turn);
    run_.countVector();
    setPlotPosition(to.x, to.y);
    s_.outputX = userToPlotter(kAxisX, to.x);
    s_.outputY = userToPlotter(kAxisY, to.y);
    return;
  }
  for (std::size_t i = 1; i < points_.size(); ++i) moveOrDraw(points_[i].x, points_[i].y);
}

void Translator::rectangle(bool relative, bool fill) {
  double v[2];
  if (readNumbers(v, 2) < 2) return;
  const FigurePoint a = pen();
  const FigurePoint b = relative ? FigurePoint{a.x + v[0], a.y + v[1]} : FigurePoint{v[0], v[1]};
  rectangleCorners(a, b, points_);
  if (fill) {
    Rings rings;
    plotterRing(points_, rings);
    fillRings(rings);
  } else {
    figureOutline(points_, true);
  }
  // The pen stays where it was, as it was.
}

void Translator::wedge(bool fill) {
  double v[4];
  const int n = readNumbers(v, 4);
  if (n < 3) return;
  wedgePoints(pen(), v[0], v[1], v[2], n == 4 ? v[3] : -1.0, points_);
  if (fill) {
    Rings rings;
    plotterRing(points_, rings);
    fillRings(rings);
  } else {
    figureOutline(points_, true);
  }
}

void Translator::polygonMode() {
  double v[1];
  const int n = readNumbers(v, 1);
  polygon_.setMode(n == 1 ? truncToInt32(v[0]) : 0, s_.penDown);
}

void Translator::edgePolygon() {
  peekForTerminator(stream_, dialect_);
  segments_.clear();
  polygon_.edges(segments_);
  for (const PlotSegment& e : segments_) figureStroke(e.a, e.b);
}

void Translator::fillPolygon() {
  double v[1];
  readNumbers(v, 1);
  fillRings(polygon_.rings());
}

void Translator::bezier(bool relative) {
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
    for (const PlotPoint& p : plotPoints_) lineTo(p.x, p.y, run_.zoom);
    moveOrDraw(p3.x, p3.y);
  }
  peekForTerminator(stream_, dialect_);
}

void Translator::initialise() {
  // The pen stays where it stands on the paper when IN turns the coordinate
  // system back.
  int32_t x = s_.outputX, y = s_.outputY;
  rotatedToPaper(x, y);
  initialiseInterpreterState();
  paperToRotated(x, y);
  s_.outputX = x;
  s_.outputY = y;
  polygon_.reset();
}

void Translator::inputWindow() {
  double v[4];
  setInputWindow(v, readNumbers(v, 4));
}

void Translator::rotate(int64_t from) {
  double v[1];
  const int n = readNumbers(v, 1);
  // The clipped plot turns its own coordinates with it.
  copyIfPlot(kSlotRotate, from);
  // The pen stays where it stands on the paper.
  int32_t x = s_.outputX, y = s_.outputY;
  rotatedToPaper(x, y);
  const int16_t was = s_.rotation;
  setRotation(n == 1 ? truncToInt32(v[0]) : 0);
  if (s_.rotation == was) return;
  paperToRotated(x, y);
  s_.outputX = x;
  s_.outputY = y;
  setPlotPositionAtPlotter(x, y);
}

void Translator::characterPlot(int64_t from) {
  double v[2];
  const int n = readNumbers(v, 2);
  const double a = s_.labelDirection / kDegreesPerRadian, c = std::cos(a), sn = std::sin(a);
  const LabelSteps steps = labelSteps(s_.characterWidth, s_.characterHeight, labelSpacing());
  double x, y;
  if (n == 0) {
    // A carriage return and a line feed: the start of the next line.
    const FigurePoint f = steps.lineFeed;
    x = s_.carriageX + f.x * c - f.y * sn;
    y = s_.carriageY + f.x * sn + f.y * c;
    s_.carriageX = roundToInt32(x);
    s_.carriageY = roundToInt32(y);
  } else {
    // Spaces along the text path, lines against its line feed.
    const FigurePoint d = characterPlotOffset(v[0], n == 2 ? v[1] : 0.0, steps);
    x = s_.outputX + d.x * c - d.y * sn;
    y = s_.outputY + d.x * sn + d.y * c;
  }
  if (run_.plot() && run_.tap != nullptr) {
    // CP moves the pen from where it stands; a tap that held strokes back
    // wrote them in an order of its own, so the pen goes back there first.
    const PlotPoint at = outputPoint();
    writePenUpMove(run_, at.x, at.y);
  }
  copyIfPlot(kSlotCharacterPlot, from);
  const int32_t cx = s_.carriageX, cy = s_.carriageY;
  penMovedTo(x, y);
  if (n != 0) {
    s_.carriageX = cx;
    s_.carriageY = cy;
  }
}

void Translator::chordTolerance(int64_t from) {
  double v[1];
  const int n = readNumbers(v, 1);
  s_.chordByDeviation = n == 1 && truncToInt32(v[0]) == 1;
  copyIfPlot(kSlotChordTolerance, from);
}

void Translator::fillType() {
  double v[3];
  const int n = readNumbers(v, 3);
  setFillType(v, n);
}

void Translator::widthUnit(int64_t from) {
  double v[1];
  const int n = readNumbers(v, 1);
  s_.relativeWidths = n == 1 && truncToInt32(v[0]) == 1;
  // The clipped plot keeps its pen widths' unit.
  copyIfPlot(kSlotWidthUnit, from);
}

void Translator::extendedIgnored(int slot) {
  // Logged like the generic commands, with their parameters (quoted text too).
  genericHandling(slot, false, true);
}

void Translator::label() {
  // The start of the label is where a carriage return inside it goes back to.
  s_.carriageX = s_.outputX;
  s_.carriageY = s_.outputY;
  const double userX = exactPlotX(), userY = exactPlotY();
  LabelEnd end;
  if (run_.zoom && strictVocabulary()) {
    // The strict reading leaves labels out of a zoomed DXF and copies every
    // one into a clipped plot.
    logLabel(run_.log, kDialectTable[dialect_][kSlotLabel], s_.outputX, s_.outputY);
    copyLabel(stream_, run_, outputPoint(), label_);
    return;
  }
  if (run_.zoom) {
    zoomedLabel(end);
  } else {
    if (s_.rotation == 0) {
      end = writeText(stream_, layer(), s_.outputX, s_.outputY);
    } else {
      // Placed and turned on the paper; the pen's end turned back.
      const PlotPoint at = paperPoint(s_.outputX, s_.outputY);
      const float direction = s_.labelDirection;
      s_.labelDirection = static_cast<float>(direction + s_.rotation);
      end = writeText(stream_, layer(), at.x, at.y);
      s_.labelDirection = direction;
      paperToRotated(end.pen.x, end.pen.y);
      paperToRotated(end.carriage.x, end.carriage.y);
    }
    if (strictVocabulary()) return;
  }
  // The pen stands where the next character would go, or back at the origin
  // point, exactly where it stood.
  penMovedTo(end.pen.x, end.pen.y);
  if (!labelOriginConcatenates(s_.labelOrigin, s_.textPath)) setPlotPosition(userX, userY);
  s_.carriageX = roundToInt32(end.carriage.x);
  s_.carriageY = roundToInt32(end.carriage.y);
}

void Translator::zoomedLabel(LabelEnd& end) {
  std::string options;
  if (dialect_ == kDmpl) readDmplLabelOptions(stream_, &options);
  const double labelHeight = s_.characterHeight;
  readLabel(stream_, label_);
  // The text as drawn: a printed terminator (DT t,0) is its last character;
  // the clipped plot's reader adds it itself.
  std::string drawn = label_;
  if (s_.labelTerminatorPrinted) drawn.push_back(static_cast<char>(s_.labelTerminator));
  std::vector<PlacedLabelPiece> pieces;
  layoutLabel(drawn.data(), drawn.size(), s_.labelOrigin, s_.characterWidth, s_.characterHeight,
              s_.labelDirection, labelSpacing(), pieces, end);
  if (dialect_ == kDmpl && !options.empty()) noteDmplOptions(options);
  if (!labelInView(pieces)) {
    if (!options.empty()) dmplOptionsStale_ = true;
    // Left out, as a stroke wholly outside is; the log says so.
    if (run_.log != nullptr) {
      logLabel(run_.log, kDialectTable[dialect_][kSlotLabel], s_.outputX, s_.outputY);
      run_.log->write(options.data(), options.size());
      run_.log->write(label_.data(), label_.size());
    }
  } else {
    // On the paper (turned by RO), then fitted: the size scales and the
    // direction turns with the drawing.
    const double k = run_.fit.enabled ? std::fabs(run_.fit.factor) : 1.0;
    double turn = 0.0;
    if (run_.fit.enabled) turn = (run_.fit.rotate ? -90.0 : 0.0) + (run_.fit.factor < 0 ? 180.0 : 0.0);
    const PlotPoint at = outputPoint();
    if (run_.plot()) {
      std::string settings;
      if (dialect_ == kDmpl && dmplOptionsStale_) {
        // A label left out carried options: the reader is told what they
        // left in force, together with this label's own.
        options = dmplOptionsInForce();
        dmplOptionsStale_ = false;
      }
      if (run_.fit.enabled) {
        // The reader's own system turns with RO, which it is given too.
        fittedLabelCommands(s_.characterWidth * k, s_.characterHeight * k,
                            s_.labelDirection + turn, settings, options);
      }
      writeLabelCommand(run_, at, settings, options, label_);
    } else {
      const float width = s_.characterWidth, height = s_.characterHeight;
      const float direction = s_.labelDirection;
      s_.characterWidth = static_cast<float>(width * k);
      s_.characterHeight = static_cast<float>(height * k);
      s_.labelDirection = static_cast<float>(direction + s_.rotation + turn);
      writeLabelText(layer(), at.x, at.y, labelHeight * k, drawn);
      s_.characterWidth = width;
      s_.characterHeight = height;
      s_.labelDirection = direction;
    }
  }
  end.pen = {s_.outputX + end.pen.x, s_.outputY + end.pen.y};
  end.carriage = {s_.outputX + end.carriage.x, s_.outputY + end.carriage.y};
}

void Translator::noteDmplOptions(const std::string& group) {
  // The options as readDmplLabelOptions takes them: items up to a comma or
  // the closing parenthesis, the direction only from an X and a Y together.
  std::string x, y;
  std::size_t i = 1;
  while (i < group.size() && group[i] != ')') {
    std::size_t j = i;
    while (j < group.size() && group[j] != ',' && group[j] != ')') ++j;
    const std::string item = group.substr(i, j - i);
    if (!item.empty() && item[0] == 'S') dmplHeight_ = item;
    if (!item.empty() && item[0] == 'X') x = item;
    if (!item.empty() && item[0] == 'Y') y = item;
    if (j >= group.size() || group[j] == ')') break;
    i = j + 1;
  }
  if (!x.empty() && !y.empty()) dmplDirection_ = x + "," + y;
}

std::string Translator::dmplOptionsInForce() const {
  std::string inside = dmplHeight_;
  if (!dmplDirection_.empty()) inside += (inside.empty() ? "" : ",") + dmplDirection_;
  return "(" + inside + ")";
}

bool Translator::labelInView(const std::vector<PlacedLabelPiece>& pieces) const {
  // Each line's cells, turned with the label; the label is shown when any of
  // them reaches into the input window and the view's window.
  const double a = s_.labelDirection / kDegreesPerRadian, c = std::cos(a), sn = std::sin(a);
  const double width = s_.characterWidth, height = s_.characterHeight;
  const double space = characterStep(width, labelSpacing());
  auto reaches = [&](double x0, double y0, double along, double across) {
    double rxmin = 1e300, rymin = 1e300, rxmax = -1e300, rymax = -1e300;
    double pxmin = 1e300, pymin = 1e300, pxmax = -1e300, pymax = -1e300;
    for (int corner = 0; corner < 4; ++corner) {
      const double u = corner & 1 ? along : 0.0, v = corner & 2 ? across : 0.0;
      double x = x0 + u * c - v * sn, y = y0 + u * sn + v * c;
      rxmin = std::min(rxmin, x);
      rxmax = std::max(rxmax, x);
      rymin = std::min(rymin, y);
      rymax = std::max(rymax, y);
      rotatedToPaper(x, y);
      pxmin = std::min(pxmin, x);
      pxmax = std::max(pxmax, x);
      pymin = std::min(pymin, y);
      pymax = std::max(pymax, y);
    }
    if (s_.inputWindow && (rxmax < s_.inputXMin || rxmin > s_.inputXMax ||
                           rymax < s_.inputYMin || rymin > s_.inputYMax))
      return false;
    return !(pxmax < s_.clipXMin || pxmin > s_.clipXMax || pymax < s_.clipYMin ||
             pymin > s_.clipYMax);
  };
  const double x0 = s_.outputX, y0 = s_.outputY;
  bool any = false;
  for (const PlacedLabelPiece& p : pieces) {
    if (p.length == 0) continue;
    any = true;
    const double along = (static_cast<double>(p.length) - 1.0) * space + width;
    if (reaches(x0 + p.at.x, y0 + p.at.y, along, height)) return true;
  }
  // A label without characters stands at its point.
  return !any && reaches(x0, y0, 0.0, 0.0);
}

void Translator::deviceControl(const Mnemonic& m) {
  char lead[2] = {static_cast<char>(kEscape), 0};
  int leadLength = 1;
  int c;
  if (dialect_ == kDmpl) {
    // DM/PL reads ESC as a mnemonic by itself; the full stop is still the
    // sequence's, not its command character.
    c = stream_.readByte();
    if (c == '.') {
      lead[leadLength++] = '.';
      c = stream_.readByte();
    }
  } else {
    if (dialect_ == kHpgl && m.text[1] == 'E' && !strictVocabulary()) {
      // ESC E resets the printer: the HP-GL/2 state as IN resets it, in
      // the clipped plot's reader too.
      if (run_.plot()) {
        copyInterpretedCommand(stream_, run_, kSlotInitialise, stream_.tell(), stream_.tell());
        markPenRaised(run_);
      }
      initialise();
      return;
    }
    if (dialect_ == kHpgl && m.text[1] != '.' && !strictVocabulary()) {
      // PCL and PJL around the HP-GL/2: skipped, raster data and all.
      if (skipWrapperSequence(stream_, static_cast<uint8_t>(m.text[1])) != kNotAWrapper) return;
    }
    if (m.text[1] != 0) lead[leadLength++] = m.text[1];  // a NUL second byte added nothing
    c = stream_.readByte();
  }
  if (c == PlotStream::kEndOfFile) return;
  // A NUL is no command letter: strchr would find the list's own terminator.
  if (c != 0 && std::strchr("ABEJKLORYZ(", c) != nullptr) {
    writeDeviceControl(run_, lead, leadLength, c, nullptr, 0, false);
    return;
  }
  const int64_t start = stream_.tell();
  uint8_t params[10];
  int count = 0;
  for (;;) {
    if (count == 10) break;
    int b = stream_.readByte();
    if (b == ':' || b == PlotStream::kEndOfFile) {
      writeDeviceControl(run_, lead, leadLength, c, params, count, true);
      return;
    }
    params[count++] = static_cast<uint8_t>(b);
  }
  // Unreadable: resume after the next IN, searched for from the first parameter.
  stream_.seek(start);
  for (;;) {
    int b = stream_.readByte();
    if (b == PlotStream::kEndOfFile) break;
    if (b == 'I' || b == 'i') {
      int n = stream_.readByte();
      if (n == 'N' || n == 'n') break;
      stream_.pushBack(n);
    }
  }
  writeDeviceControl(run_, lead, leadLength, c, params, 0, true);
}

void Translator::velocity() {
  const int64_t from = stream_.tell();
  genericHandling(kSlotVelocity, true);
  const int64_t to = stream_.tell();
  float speed = -1.0f;
  if (dialect_ == kHpgl && stream_.seek(from) == 1) {
    if (more()) speed = number();
    stream_.seek(to);
  }
  run_.tap->velocity(speed);
}

void Translator::userScaling() {
  beforeScalingChanges();
  int c = stream_.readByte();
  if (c == terminator_) {
    endUserScaling();
    writeScalingCommand(run_);
    return;
  }
  if (dialect_ == kDmpl && !strictVocabulary()) {
    // All four parameters are the command's, blanks between them or not.
    stream_.pushBack(c);
    skipNumericParameters(stream_, dialect_);
    return;
  }
  if (dialect_ != kHpgl) {
    // Not interpreted here, and not written: scaling commands of these
    // dialects would rescale the plotter-unit coordinates of a clipped plot.
    stream_.pushBack(c);
    for (;;) {
      c = stream_.readByte();
      if (c == terminator_ || c == PlotStream::kEndOfFile) break;
      if (isLetter(c)) {
        stream_.pushBack(c);
        break;
      }
    }
    return;
  }
  if (s_.p1X == 0 && s_.p1Y == 0 && s_.p2X == 0 && s_.p2Y == 0) {
    // Nothing changes, so a clipped plot gets no scaling command either.
    showError(kErrorScalingPointsNotSet);
    return;
  }
  stream_.pushBack(c);
  if (!strictVocabulary()) {
    // Real numbers, and the type with its own numbers: never coordinates.
    double v[7];
    if (setUserScaling(v, readNumbers(v, 7))) writeScalingCommand(run_);
    return;
  }
  s_.realScaling = false;
  s_.windowXMin = integer();
  s_.windowXMax = integer();
  s_.windowYMin = integer();
  s_.windowYMax = integer();
  c = stream_.readByte();
  if (c == '2') {
    s_.windowXMax = mul32(s_.windowXMax, s_.p2X);
    s_.windowYMax = mul32(s_.windowYMax, s_.p2Y);
  } else {
    stream_.pushBack(c);
  }
  s_.userScaling = true;
  writeScalingCommand(run_);
}

void Translator::labelDirection() {
  if (run_.plot()) {
    const int64_t from = stream_.tell();
    copyLabelDirection(stream_, run_);
    if (strictVocabulary()) return;
    // Read as well as copied: where the pen goes on from a label depends on it.
    const int64_t to = stream_.tell();
    stream_.seek(from);
    readLabelDirection();
    stream_.seek(to);
    return;
  }
  readLabelDirection();
}

void Translator::readLabelDirection() {
  if (peekForTerminator(stream_, dialect_)) {
    s_.labelDirection = 0.0f;
    return;
  }
  const float run = number();
  const float rise = number();
  s_.labelDirection = labelAngle(run, rise);
}

void Translator::labelTerminator() {
  if (readLabelTerminator(stream_, dialect_)) writeLabelTerminatorCommand(run_);
}

void Translator::scalingPoints() {
  beforeScalingChanges();
  int32_t v[4] = {};
  int n = 0;
  if (!peekForTerminator(stream_, dialect_))
    for (; n < 4; ++n) v[n] = integer();
  setScalingPoints(v, n);
  if (!strictVocabulary()) inputWindowFollowsScalingPoints();
  writeScalingPointsCommand(run_);
}

void Translator::tickLength() {
  if (!strictVocabulary()) {
    // Blanks may stand before the lengths ("TL 1;").
    if (!more()) {
      s_.tickPositive = 50;
      s_.tickNegative = 50;
      return;
    }
    s_.tickPositive =
        static_cast<int16_t>(static_cast<uint32_t>(truncToInt32(number() * 100.0)) & 0xFFFF);
    s_.tickNegative = 0;
    if (more())
      s_.tickNegative =
          static_cast<int16_t>(static_cast<uint32_t>(truncToInt32(number() * 100.0)) & 0xFFFF);
    return;
  }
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
  if (isNumberStart(c))
    s_.tickNegative =
        static_cast<int16_t>(static_cast<uint32_t>(truncToInt32(number() * 100.0)) & 0xFFFF);
}

void Translator::tick(bool xTick) {
  const int32_t x0 = s_.plotX, y0 = s_.plotY;
  const double ex0 = exactPlotX(), ey0 = exactPlotY();
  const double extent = scalingWindowExtent(xTick ? kAxisY : kAxisX);
  const double low = extent * s_.tickNegative / 10000.0;
  const double high = extent * s_.tickPositive / 10000.0;
  s_.penDown = false;
  if (xTick) {
    moveOrDraw(x0, truncToInt32(y0 - low));
  } else {
    moveOrDraw(truncToInt32(x0 - low), y0);
  }
  s_.penDown = true;
  if (xTick) {
    moveOrDraw(x0, truncToInt32(y0 + high));
  } else {
    moveOrDraw(truncToInt32(x0 + high), y0);
  }
  s_.penDown = false;
  // The pen returns to where the tick was made, raised.
  setPlotPosition(ex0, ey0);
  s_.outputX = userToPlotter(kAxisX, ex0);
  s_.outputY = userToPlotter(kAxisY, ey0);
}

// The dialect the file's first bytes are written in, when it is not the one
// being read: DM/PL opens with ";:", HPGL with ESC or IN, DF, BP, SP, PU or PA.
// nullptr when they say nothing or agree. The stream reads on where it was.
const char* Translator::otherDialectOfFile() {
  const int64_t was = stream_.tell();
  if (stream_.seek(0) != 1) return nullptr;
  int c = stream_.readByte();
  while (c == ' ' || c == '\r' || c == '\n' || c == '\t') c = stream_.readByte();
  const int d = stream_.readByte();
  stream_.seek(was);
  auto upper = [](int x) { return x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x; };
  const char pair[3] = {static_cast<char>(upper(c)), static_cast<char>(upper(d)), 0};
  Dialect looks;
  if (c == ';' && d == ':')
    looks = kDmpl;
  else if (c == 0x1B || std::strstr("IN DF BP SP PU PA", pair) != nullptr)
    looks = kHpgl;
  else
    return nullptr;
  if (looks == validDialect(dialect_)) return nullptr;
  return looks == kDmpl ? "DM/PL" : "HPGL";
}

TranslationEnd Translator::run() {
  TranslationHooks* hooks = run_.hooks;
  while (!stream_.endOfFile()) {
    if (hooks != nullptr) {
      const int key = hooks->pollKey();
      if (key == kKeyHelp) {
        hooks->showHelp();
      } else if (key == kKeyEscape) {
        return kTranslationAborted;
      }
    }
    Mnemonic m;
    ++run_.unknown.commands;
    if (readPairOrMnemonic(stream_, dialect_, m)) {
      if (run_.tap != nullptr) run_.tap->command();
      run_.countCommand();
      const FigurePoint p = readPoint();
      moveOrDraw(p.x, p.y);
      continue;
    }
    if (run_.tap != nullptr && !(m.text[0] == '\xFF' && stream_.endOfFile())) run_.tap->command();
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
        if (run_.firstPenUp) {
          run_.firstPenUp = false;
          writeFirstPenUp(run_);
        }
        break;
      case Action::kPenDown:
        s_.penDown = true;
        break;
      case Action::kPolyline:
        run_.countCommand();
        decodePeCommand(stream_, *this, run_.zoom);
        break;
      case Action::kSelectPen:
        selectPen();
        break;
      case Action::kLineType:
        lineType();
        break;
      case Action::kPenWidth:
        penWidth();
        break;
      case Action::kCircle:
        circle();
        break;
      case Action::kArc:
        arc();
        break;
      case Action::kLabel:
        label();
        break;
      case Action::kOutputGroup: {
        // The second letter goes back for the generic handling to read; a
        // mnemonic cut short by the end of the file has none. A NUL that
        // stood for the second letter goes back too, so that the generic
        // handling does not take the first byte of the next command for it.
        const auto second = static_cast<uint8_t>(m.text[1]);
        if (!(second == 0xFF && stream_.endOfFile())) stream_.pushBack(second);
        // Status queries ask the plotter to answer a host that will not be
        // listening: they are logged but left out of a clipped plot.
        genericHandling(kSlotOutputGroup, false);
        break;
      }
      case Action::kDeviceControl:
        deviceControl(m);
        break;
      case Action::kUserScaling:
        userScaling();
        break;
      case Action::kLabelDirection:
        labelDirection();
        break;
      case Action::kRelativeDirection: {
        // Read in every mode (the pen after a label depends on it) and
        // copied into a clipped plot, whose reader has the same P1 and P2.
        const int64_t from = stream_.tell();
        double v[2];
        setRelativeDirection(v, readNumbers(v, 2));
        copyIfPlot(kSlotRelativeDirection, from);
        break;
      }
      case Action::kSlant:
      case Action::kExtraSpace:
      case Action::kTextPath: {
        // Read in every mode, copied into a clipped plot.
        const int64_t from = stream_.tell();
        double v[2];
        const bool slant = action == Action::kSlant;
        const int n = readNumbers(v, slant ? 1 : 2);
        if (slant) {
          setLabelSlant(v, n);
        } else if (action == Action::kExtraSpace) {
          setExtraSpace(v, n);
        } else {
          setTextPath(v, n);
        }
        copyIfPlot(slant                           ? kSlotSlant
                   : action == Action::kExtraSpace ? kSlotExtraSpace
                                                   : kSlotTextPath,
                   from);
        break;
      }
      case Action::kLabelTerminator:
        labelTerminator();
        break;
      case Action::kAbsoluteCharSize:
        characterSize(kSlotAbsoluteCharSize);
        break;
      case Action::kRelativeCharSize:
        characterSize(kSlotRelativeCharSize);
        break;
      case Action::kLabelOrigin:
        if (run_.plot() && dialect_ == kHpgl && !strictVocabulary()) {
          // Read here too, so that the pen goes on from a label as it does in
          // the drawing; the reader of the clipped plot reads it as well.
          const int64_t from = stream_.tell();
          s_.labelOrigin = static_cast<uint8_t>(static_cast<uint32_t>(more() ? integer() : 1) & 0xFF);
          peekForTerminator(stream_, dialect_);
          copyIfPlot(kSlotLabelOrigin, from);
        } else if (!run_.plot() && dialect_ == kHpgl) {
          s_.labelOrigin = static_cast<uint8_t>(static_cast<uint32_t>(integer()) & 0xFF);
        } else {
          genericHandling(kSlotLabelOrigin, true);
        }
        break;
      case Action::kHome:
        s_.penDown = false;
        moveOrDraw(0, 0);
        break;
      case Action::kScalingPoints:
        scalingPoints();
        break;
      case Action::kTickLength:
        tickLength();
        break;
      case Action::kXTick:
        tick(true);
        break;
      case Action::kYTick:
        tick(false);
        break;
      case Action::kDiscardByte: {
        // DM/PL's EC chooses the plotter's units: a clipped plot keeps it.
        const int c = stream_.readByte();
        if (!strictVocabulary()) writeOneCharacterCommand(run_, c);
        break;
      }
      case Action::kEndOfPlot:
        writeEndOfPlot(run_);
        logUnknownCommands();
        return kTranslationCompleted;
      case Action::kGeneric:
        if (slot == kSlotVelocity && run_.tap != nullptr) {
          velocity();
          break;
        }
        // DM/PL's opening puts the reader of a clipped plot into DM/PL too.
        if (dialect_ == kDmpl && slot == kSlotInitialise && !strictVocabulary())
          writeDmplOpening(run_);
        genericHandling(slot, true);
        break;
      case Action::kUnrecognised: {
        // Where it stands, and a word when the file is written in another
        // dialect than the plotter definition's: the help says which to choose.
        const int64_t at = stream_.tell() - static_cast<int64_t>(std::strlen(m.text));
        // A plotter ignores a command it does not know, unless the file is
        // no plot at all.
        if (!strictVocabulary() && skipUnknownCommand(stream_, dialect_, m, at, run_.unknown)) {
          // A byte that starts no command is skipped alone.
          const bool letter = isLetter(static_cast<uint8_t>(m.text[0]));
          const char skipped[3] = {m.text[0], letter ? m.text[1] : '\0', '\0'};
          logIgnoredCommand(run_.log, skipped);
          break;
        }
        std::string detail = std::string(m.text) + " at byte " + std::to_string(at < 0 ? 0 : at);
        const char* other = otherDialectOfFile();
        if (other != nullptr) detail += std::string("; the file looks like ") + other;
        showError(kErrorUnrecognisedCommand, detail.c_str());
        return kTranslationFailed;
      }
      case Action::kInitialise:
        if (run_.plot() && dialect_ != kHpgl) {
          // SPGL's reset, copied as read, for the reader to start as this one did.
          const int64_t from = stream_.tell();
          peekForTerminator(stream_, dialect_);
          copyIfPlot(kSlotInitialise, from);
          markPenRaised(run_);
        } else if (run_.plot()) {
          // The reader of the clipped plot initialises too, and raises its pen.
          genericHandling(kSlotInitialise, true);
          markPenRaised(run_);
        } else {
          peekForTerminator(stream_, dialect_);
        }
        initialise();
        break;
      case Action::kDefaults: {
        // The reader of a clipped plot takes the defaults too.
        const int64_t from = stream_.tell();
        peekForTerminator(stream_, dialect_);
        copyIfPlot(kSlotDefaults, from);
        restoreDefaults();
        polygon_.reset();
        break;
      }
      case Action::kInputWindow:
        // Strokes are clipped to it here; the clipped plot needs no IW.
        inputWindow();
        break;
      case Action::kRotate:
        rotate(stream_.tell());
        break;
      case Action::kCharacterPlot:
        characterPlot(stream_.tell());
        break;
      case Action::kChordTolerance:
        chordTolerance(stream_.tell());
        break;
      case Action::kFillType:
        fillType();
        break;
      case Action::kWidthUnit:
        widthUnit(stream_.tell());
        break;
      case Action::kRelativeArc:
        relativeArc();
        break;
      case Action::kThreePointArc:
        threePointArc(false);
        break;
      case Action::kRelThreePointArc:
        threePointArc(true);
        break;
      case Action::kEdgeRectangle:
        rectangle(false, false);
        break;
      case Action::kEdgeRelRectangle:
        rectangle(true, false);
        break;
      case Action::kFillRectangle:
        rectangle(false, true);
        break;
      case Action::kFillRelRectangle:
        rectangle(true, true);
        break;
      case Action::kEdgeWedge:
        wedge(false);
        break;
      case Action::kFillWedge:
        wedge(true);
        break;
      case Action::kPolygonMode:
        polygonMode();
        break;
      case Action::kEdgePolygon:
        edgePolygon();
        break;
      case Action::kFillPolygon:
        fillPolygon();
        break;
      case Action::kBezier:
        bezier(false);
        break;
      case Action::kRelativeBezier:
        bezier(true);
        break;
      case Action::kPjlLine:
        skipPjlLine(stream_);
        break;
      case Action::kExtendedIgnored:
        extendedIgnored(slot);
        break;
    }
  }
  logUnknownCommands();
  return kTranslationCompleted;
}

void Translator::logUnknownCommands() {
  if (run_.log == nullptr || run_.unknown.skipped == 0) return;
  const std::string line = "\n" + unknownCommandsSummary(run_.unknown);
  run_.log->write(line.data(), line.size());
}

}  // namespace

void prepareTranslation(TranslationRun& run) {
  InterpreterState& s = interpreter;
  s.runMode = run.plot() ? kRunPlotFile : kRunDxf;
  s.userScaling = false;
  setWholePlotPosition(0, 0);
  s.outputX = s.outputY = 0;
  run.commandsScanned = 0;
  run.vectorsWritten = 0;
  run.firstPenUp = true;
  run.unknown = UnknownCommands{};
  const PlotterDefinition& p = settings.plotter;
  const Dialect dialect = selectDialect(p);
  setClipWindow();
  resetInterpreterState(dialect);
  run.fit.enabled = false;
  run.fit.rotate = p.rotation != 0;
  run.fit.range = OutputRange{p.lowX, p.lowY, p.highX, p.highY};
  run.fit.factor = 1.0;
}

TranslationEnd interpretTranslation(PlotStream& stream, TranslationRun& run) {
  OutputSink* previousDxf = dxfOutput();
  TranslationRun* previousRun = gCountingRun;
  setDxfOutput(run.plot() ? nullptr : run.out);
  gCountingRun = &run;
  setDxfEntityCounter(countEntity);
  TranslationEnd end = Translator(stream, run).run();
  setDxfEntityCounter(previousRun != nullptr ? countEntity : nullptr);
  gCountingRun = previousRun;
  setDxfOutput(previousDxf);
  return end;
}

TranslationEnd watchTranslation(PlotStream& stream, StrokeTap& tap, TranslationHooks* hooks) {
  // The run takes the interpreter state for itself; whoever had it (the
  // viewer) gets it back as it was.
  const InterpreterState saved = interpreter;
  interpreter = InterpreterState{};
  interpreter.screenWidth = interpreter.screenHeight = 1;
  OutputSink discard = OutputSink::discarding();
  TranslationRun run;
  run.output = TranslationOutput::kDxf;
  run.out = &discard;
  prepareTranslation(run);
  run.tap = &tap;
  run.hooks = hooks;
  stream.seek(0);
  const TranslationEnd end = interpretTranslation(stream, run);
  interpreter = saved;
  return end;
}

}  // namespace kestrova
