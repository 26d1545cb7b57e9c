#include "translate/translation_interpreter.h"

#include <cmath>
#include <cstring>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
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

  void penSelected(int32_t pen) override {
    // The decoder leaves the pen's colour index as the selected pen; the layer
    // is looked up from the pen itself, as for a select-pen command.
    if (run_.plot()) {
      writePenSelection(run_, pen);
    } else {
      s_.selectedPen = static_cast<uint8_t>(static_cast<uint32_t>(pen) & 0xFF);
    }
  }
  bool pointReached(int32_t x, int32_t y, bool zoom) override {
    outputStroke(run_, s_.outputX, s_.outputY, x, y, zoom);
    s_.outputX = x;
    s_.outputY = y;
    return true;
  }

 private:
  bool is(uint32_t key, int slot) const { return keys_[slot] == key; }
  Action classify(const Mnemonic& m, int& slot) const;

  float number() { return readNumber(stream_, dialect_); }
  int32_t integer() { return truncToInt32(number()); }
  // Two numbers as a point in file units: absolute, or relative to the plot position.
  PlotPoint readPoint();
  void moveOrDraw(int32_t x, int32_t y);
  PlotPoint outputPoint() const {
    PlotPoint p{s_.outputX, s_.outputY};
    return run_.fit.enabled ? fitPoint(run_.fit, p.x, p.y) : p;
  }
  int layer() const { return layerForPen(s_.selectedPen); }

  // Logs a command the translation does not interpret; with `consume` its
  // parameters are read (and copied when `copy`), else left in the stream.
  void genericHandling(int slot, bool copy) { genericHandling(slot, copy, dialect_ == kHpgl); }
  void genericHandling(int slot, bool copy, bool consume);
  void characterSize(int slot);
  void selectPen();
  void lineType();
  void penWidth();
  void circle();
  // DM/PL and SPGL: a relative circle's centre is where the pen goes on from.
  void moveToRelativeCentre(PlotPoint centre);
  void arc();
  void label();
  void deviceControl(const Mnemonic& m);
  void userScaling();
  void labelDirection();
  void labelTerminator();
  void scalingPoints();
  void tickLength();
  void tick(bool xTick);

  PlotStream& stream_;
  TranslationRun& run_;
  InterpreterState& s_;
  const Dialect dialect_;
  uint32_t keys_[kSlotCount];
  char outputGroupLetter_;
  int terminator_;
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
  for (int s = 2; s < kSlotCount; ++s) {
    if (is(k, s)) {
      slot = s;
      return Action::kGeneric;
    }
  }
  return Action::kUnrecognised;
}

PlotPoint Translator::readPoint() {
  const float x = number();
  const float y = number();
  if (s_.absolute) return {truncToInt32(x), truncToInt32(y)};
  return {truncToInt32(static_cast<double>(x) + s_.plotX),
          truncToInt32(static_cast<double>(y) + s_.plotY)};
}

void Translator::moveOrDraw(int32_t x, int32_t y) {
  s_.plotX = x;
  s_.plotY = y;
  const int32_t tx = applyUserScaling(kAxisX, x);
  const int32_t ty = applyUserScaling(kAxisY, y);
  outputStroke(run_, s_.outputX, s_.outputY, tx, ty, run_.zoom);
  s_.outputX = tx;
  s_.outputY = ty;
}

void Translator::genericHandling(int slot, bool copy, bool consume) {
  logIgnoredCommand(run_.log, kDialectTable[dialect_][slot]);
  if (slot == kSlotOutputGroup) {
    int c = stream_.readByte();  // the group's second letter
    if (c != PlotStream::kEndOfFile && run_.log != nullptr) run_.log->put(static_cast<char>(c));
  }
  if (consume) passCommandThrough(stream_, run_, slot, copy);
}

void Translator::characterSize(int slot) {
  if (run_.plot()) {
    // Copied whole in SPGL as in HPGL: left in the stream, the sizes would be
    // read as a coordinate pair and move the pen.
    genericHandling(slot, true, true);
    return;
  }
  number();  // the width is not used
  const float height = number();
  if (slot == kSlotAbsoluteCharSize) {
    s_.characterHeight = height * s_.unitsPerCentimetre;
  } else {
    s_.characterHeight = static_cast<float>(sub32(s_.p2Y, s_.p1Y)) * height / 100.0f;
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
  s_.outputLineType = static_cast<uint8_t>(static_cast<uint32_t>(integer()) & 0xFF);
  if (dialect_ == kDmpl) return;
  // The pattern length, which the DXF line types do not use.
  int c = stream_.readByte();
  if (isNumberStart(c)) {
    do {
      c = stream_.readByte();
    } while (c != terminator_ && !isLetter(c) && c != PlotStream::kEndOfFile);
  }
  if (isLetter(c)) stream_.pushBack(c);
}

void Translator::penWidth() {
  if (run_.plot()) {
    copyNumericParameters(stream_, run_, kSlotPenWidth);
  } else if (!peekForTerminator(stream_, dialect_)) {
    const float width = number();
    const auto pen = static_cast<int8_t>(static_cast<uint32_t>(integer()) & 0xFF);
    s_.penWidth[pen <= 0 ? 0 : pen > 8 ? 8 : pen] = width;
  }
  s_.thickLines = true;
}

void Translator::circle() {
  if (run_.zoom) {
    logCircle(run_.log, s_.outputX, s_.outputY);
    if (dialect_ == kHpgl) {
      // A circle is drawn around the plotter's pen: take the pen there first.
      const PlotPoint at = outputPoint();
      writePenUpMove(run_, at.x, at.y);
      genericHandling(kSlotCircle, true);
    } else {
      // The centre and the radius are this command's own: read them, so that
      // they are not taken for coordinates to move or draw to.
      genericHandling(kSlotCircle, false);
      moveToRelativeCentre(readPoint());
      number();
    }
  } else if (dialect_ == kHpgl) {
    const int32_t r = integer();
    if (!peekForTerminator(stream_, dialect_)) number();  // chord tolerance
    // A radius is a length: it takes the scale of the X axis, not its offset.
    const int64_t scaled = sub32(applyUserScaling(kAxisX, r), applyUserScaling(kAxisX, 0));
    writeCircle(layer(), s_.outputX, s_.outputY, radiusOf(scaled));
  } else {
    const PlotPoint centre = readPoint();
    moveToRelativeCentre(centre);
    const int64_t r = integer();
    writeCircle(layer(), centre.x, centre.y, radiusOf(r));
  }
  s_.penDown = false;
}

void Translator::moveToRelativeCentre(PlotPoint centre) {
  if (s_.absolute) return;
  // The centre becomes the base of the next relative pair; the next stroke
  // starts there too, not where the pen stood before the circle.
  s_.plotX = centre.x;
  s_.plotY = centre.y;
  s_.outputX = applyUserScaling(kAxisX, centre.x);
  s_.outputY = applyUserScaling(kAxisY, centre.y);
}

void Translator::arc() {
  const PlotPoint centre = readPoint();
  const int32_t cx = applyUserScaling(kAxisX, centre.x);
  const int32_t cy = applyUserScaling(kAxisY, centre.y);
  const auto sweep = static_cast<int16_t>(static_cast<uint32_t>(integer()) & 0xFFFF);
  if (dialect_ == kHpgl && !peekForTerminator(stream_, dialect_)) number();  // chord tolerance

  const double dx = static_cast<double>(cx) - s_.outputX, dy = static_cast<double>(cy) - s_.outputY;
  // Radii beyond 16 bits are kept whole rather than wrapped.
  const int32_t r = truncToInt32(std::sqrt(dx * dx + dy * dy));
  const double fromX = static_cast<double>(s_.plotX) - centre.x;
  const double fromY = static_cast<double>(s_.plotY) - centre.y;

  // The end of the arc: the start turned about the centre by the sweep.
  const double turn = sweep / kDegreesPerRadian;
  const int32_t endX =
      truncToInt32(std::round(centre.x + fromX * std::cos(turn) - fromY * std::sin(turn)));
  const int32_t endY =
      truncToInt32(std::round(centre.y + fromX * std::sin(turn) + fromY * std::cos(turn)));
  const int32_t outEndX = applyUserScaling(kAxisX, endX);
  const int32_t outEndY = applyUserScaling(kAxisY, endY);

  // With the pen up a plotter moves along the arc without drawing it.
  if (r != 0 && s_.penDown) {
    const int32_t a = truncToInt32(std::atan2(fromY, fromX) * kDegreesPerRadian);
    // More than a full turn draws nothing more; the angles stay in 16 bits.
    const int32_t span = sweep > 360 ? 360 : sweep < -360 ? -360 : sweep;
    ArcGeometry g{cx, cy, r, span < 0 ? a + span : a, span < 0 ? a : a + span};
    if (run_.plot()) {
      PlotPoint end{outEndX, outEndY};
      PlotPoint c{cx, cy};
      if (run_.fit.enabled) {
        end = fitPoint(run_.fit, end.x, end.y);
        c = fitPoint(run_.fit, c.x, c.y);
      }
      writeArcCommand(run_, outputPoint(), c.x, c.y, sweep, end);
    } else {
      if (run_.fit.enabled) g = fitArc(run_.fit, g);
      if (g.r != 0)
        writeArc(layer(), g.cx, g.cy, g.r, static_cast<int16_t>(g.start),
                 static_cast<int16_t>(g.end));
    }
  }
  run_.countVector();
  s_.plotX = endX;
  s_.plotY = endY;
  s_.outputX = outEndX;
  s_.outputY = outEndY;
}

void Translator::label() {
  if (run_.zoom) {
    logLabel(run_.log, kDialectTable[dialect_][kSlotLabel], s_.outputX, s_.outputY);
    copyLabel(stream_, run_, outputPoint());
  } else {
    writeText(stream_, layer(), s_.outputX, s_.outputY);
  }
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

void Translator::userScaling() {
  int c = stream_.readByte();
  if (c == terminator_) {
    s_.windowXMin = s_.p1X;
    s_.windowXMax = s_.p2X;
    s_.windowYMin = s_.p1Y;
    s_.windowYMax = s_.p2Y;
    writeScalingCommand(run_);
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
    copyLabelDirection(stream_, run_);
    return;
  }
  if (peekForTerminator(stream_, dialect_)) {
    s_.labelDirection = 0.0f;
    return;
  }
  const float run = number();
  const float rise = number();
  s_.labelDirection = labelAngle(run, rise);
}

void Translator::labelTerminator() {
  if (dialect_ == kHpgl) {
    int c = stream_.readByte();
    if (c == PlotStream::kEndOfFile) return;
    s_.labelTerminator = static_cast<uint8_t>(c);
  } else {
    s_.labelTerminator = static_cast<uint8_t>(static_cast<uint32_t>(integer()) & 0xFF);
  }
  writeLabelTerminatorCommand(run_);
}

void Translator::scalingPoints() {
  if (peekForTerminator(stream_, dialect_)) {
    const PlotterDefinition& p = settings.plotter;
    s_.p1X = p.p1X;
    s_.p1Y = p.p1Y;
    s_.p2X = p.p2X;
    s_.p2Y = p.p2Y;
  } else {
    s_.p1X = integer();
    s_.p1Y = integer();
    s_.p2X = integer();
    s_.p2Y = integer();
  }
  writeScalingPointsCommand(run_);
}

void Translator::tickLength() {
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
  const double extent = xTick ? static_cast<double>(s_.windowYMax) - s_.windowYMin
                              : static_cast<double>(s_.windowXMax) - s_.windowXMin;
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
  s_.plotX = x0;
  s_.plotY = y0;
  s_.outputX = applyUserScaling(kAxisX, x0);
  s_.outputY = applyUserScaling(kAxisY, y0);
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
    const Mnemonic m = readCommandMnemonic(stream_, dialect_);
    if (isNumberStart(static_cast<uint8_t>(m.text[0]))) {
      run_.countCommand();
      stream_.pushBack(static_cast<uint8_t>(m.text[0]));
      const PlotPoint p = readPoint();
      moveOrDraw(p.x, p.y);
      continue;
    }
    int slot;
    switch (classify(m, slot)) {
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
        if (!run_.plot() && dialect_ == kHpgl) {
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
      case Action::kDiscardByte:
        stream_.readByte();
        break;
      case Action::kEndOfPlot:
        writeEndOfPlot(run_);
        return kTranslationCompleted;
      case Action::kGeneric:
        genericHandling(slot, true);
        break;
      case Action::kUnrecognised:
        showError(kErrorUnrecognisedCommand, m.text);
        return kTranslationFailed;
    }
  }
  return kTranslationCompleted;
}

}  // namespace

void prepareTranslation(TranslationRun& run) {
  InterpreterState& s = interpreter;
  s.runMode = run.plot() ? kRunPlotFile : kRunDxf;
  s.userScaling = false;
  s.plotX = s.plotY = 0;
  s.outputX = s.outputY = 0;
  run.commandsScanned = 0;
  run.vectorsWritten = 0;
  run.firstPenUp = true;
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

}  // namespace kestrova
