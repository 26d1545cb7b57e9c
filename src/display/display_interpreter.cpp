#include "display/display_interpreter.h"

#include <cmath>
#include <cstring>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/plot_drawing.h"
#include "platform/textwin/text_screen.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "plotlang/polyline_encoded.h"

namespace kestrova {

namespace {

constexpr int kErrorScalingPointsNotSet = 3;
constexpr int kErrorUnrecognisedCommand = 18;
constexpr int kErrorLabelTerminator = 28;
constexpr int kEscape = 27;
constexpr int kSub = 26;
constexpr int kFormFeed = 12;
constexpr int kKeyF1 = -59;
constexpr double kDegreesPerRadian = 360.0 / 6.283185307;
constexpr std::size_t kLabelCapacity = 127;

// The line-type command's patterns for types 2 to 6.
constexpr uint16_t kLinePatterns[5] = {0xFF00, 0xFFF0, 0xFFFA, 0xFFF6, 0xFFB6};

inline bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline uint32_t keyOf(const char* text) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8;
}
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

struct UserPoint {
  int32_t x, y;
};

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

  void penSelected(int32_t pen) override { setPlotColour(colourForPen(pen, plotMaxColour())); }
  bool pointReached(int32_t x, int32_t y, bool) override {
    const ScreenPoint p = plotPointToScreen(x, y);
    if (!graphicsActive()) return false;
    drawSegment(p.x, p.y);
    return true;
  }

 private:
  bool is(uint32_t key, int slot) const { return slotKeys_[slot] == key; }
  Action classify(const Mnemonic& m, int& slot) const;

  float number() { return readNumber(stream_, dialect_); }
  int32_t integer() { return truncToInt32(number()); }
  UserPoint readPoint();
  // Moves or draws to a point in user units; false when the mapping closed
  // the graphics (the run then ends with kDisplayMaxZoom).
  bool moveOrDraw(int32_t x, int32_t y);

  void selectPen();
  void penWidth();
  bool circle();
  bool arc();
  void lineType();
  int userScaling();  // a DisplayResult, or -1 to go on
  void deviceControl();
  void characterSize(bool absolute);
  bool label();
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
  const Dialect dialect_;
  uint32_t slotKeys_[kSlotCount];
  char outputGroupLetter_;
  int terminator_;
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
  for (int s = 2; s < kSlotCount; ++s) {
    if (is(k, s)) {
      slot = s;
      return Action::kGeneric;
    }
  }
  return Action::kUnrecognised;
}

UserPoint Drawer::readPoint() {
  const float x = number();
  const float y = number();
  if (s_.absolute) return {truncToInt32(x), truncToInt32(y)};
  return {truncToInt32(static_cast<double>(x) + s_.plotX),
          truncToInt32(static_cast<double>(y) + s_.plotY)};
}

bool Drawer::moveOrDraw(int32_t x, int32_t y) {
  s_.plotX = x;
  s_.plotY = y;
  const ScreenPoint p =
      plotPointToScreen(applyUserScaling(kAxisX, x), applyUserScaling(kAxisY, y));
  if (!graphicsActive()) return false;
  drawSegment(p.x, p.y);
  return true;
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
  setPlotColour(colourForPen(p, plotMaxColour()));
}

void Drawer::penWidth() {
  const float w = number();
  const int32_t p = integer();
  s_.penWidth[clampPen(p)] = w;
  s_.thickLines = true;
}

bool Drawer::circle() {
  int32_t r;
  if (dialect_ == kHpgl) {
    r = integer();
    if (!peekForTerminator(stream_, dialect_)) number();  // the chord angle
  } else {
    const UserPoint c = readPoint();
    if (!s_.absolute) {
      s_.plotX = c.x;
      s_.plotY = c.y;
    }
    const ScreenPoint at = plotPointToScreen(c.x, c.y);
    if (!graphicsActive()) return false;
    s_.screenX = at.x;
    s_.screenY = at.y;
    r = integer();
  }
  // A radius is a length: it takes the scale of the X axis, not its offset.
  const double scaled = static_cast<double>(applyUserScaling(kAxisX, r)) -
                        static_cast<double>(applyUserScaling(kAxisX, 0));
  // Plot X runs along the screen's width, or up its height on a rotated plot.
  const double extent = settings.plotter.rotation == 0 ? s_.screenWidth : s_.screenHeight;
  const int32_t pixels = truncToInt32(extent * s_.zoom * scaled / plottingExtent(kAxisX));
  drawPlotCircle(s_.screenX, s_.screenY, pixels < 0 ? -pixels : pixels);
  s_.penDown = false;
  return true;
}

bool Drawer::arc() {
  const UserPoint centre = readPoint();
  const ScreenPoint c =
      plotPointToScreen(applyUserScaling(kAxisX, centre.x), applyUserScaling(kAxisY, centre.y));
  if (!graphicsActive()) return false;
  const auto sweep = static_cast<int16_t>(static_cast<uint32_t>(integer()) & 0xFFFF);
  if (dialect_ == kHpgl && !peekForTerminator(stream_, dialect_)) number();  // the chord angle

  const double dx = static_cast<double>(s_.screenX) - c.x;
  const double dy = static_cast<double>(s_.screenY) - c.y;
  const int32_t radius = truncToInt32(std::sqrt(dx * dx + dy * dy));
  const double fromX = static_cast<double>(s_.plotX) - centre.x;
  const double fromY = static_cast<double>(s_.plotY) - centre.y;

  // The pen ends where the arc ends: the start turned about the centre.
  const double turn = sweep / kDegreesPerRadian;
  const int32_t endX =
      truncToInt32(std::round(centre.x + fromX * std::cos(turn) - fromY * std::sin(turn)));
  const int32_t endY =
      truncToInt32(std::round(centre.y + fromX * std::sin(turn) + fromY * std::cos(turn)));

  if (!s_.penDown) {
    // With the pen up a plotter moves along the arc without drawing it.
  } else if (radius == 0) {
    drawPlotPixel(c.x, c.y);
  } else {
    // Screen angles: a rotated plot turns its directions a quarter left.
    int32_t start = truncToInt32(std::atan2(fromY, fromX) * kDegreesPerRadian);
    if (settings.plotter.rotation != 0) start += 90;
    const int32_t span = sweep > 360 ? 360 : sweep < -360 ? -360 : sweep;
    int32_t end = start + span;
    if (span < 0) std::swap(start, end);
    drawPlotArc(c.x, c.y, start, end, radius);
  }
  s_.plotX = endX;
  s_.plotY = endY;
  const ScreenPoint e =
      plotPointToScreen(applyUserScaling(kAxisX, endX), applyUserScaling(kAxisY, endY));
  if (!graphicsActive()) return false;
  s_.screenX = e.x;
  s_.screenY = e.y;
  return true;
}

void Drawer::lineType() {
  if (peekForTerminator(stream_, dialect_)) {
    setPlotLineStyle(PlotLineStyle::kSolid);
    return;
  }
  int32_t t;
  if (dialect_ == kDmpl) {
    t = digitParameter();
  } else {
    t = integer();
    if (!peekForTerminator(stream_, dialect_)) number();  // the pattern length
  }
  if (t == 1) {
    setPlotLineStyle(PlotLineStyle::kDotted);
  } else if (t >= 2 && t <= 6) {
    setPlotLineStyle(PlotLineStyle::kPattern, kLinePatterns[t - 2]);
  } else {
    setPlotLineStyle(PlotLineStyle::kSolid);
  }
}

int Drawer::userScaling() {
  if (peekForTerminator(stream_, dialect_)) {
    s_.windowXMin = s_.p1X;
    s_.windowYMin = s_.p1Y;
    s_.windowXMax = s_.p2X;
    s_.windowYMax = s_.p2Y;
    return -1;
  }
  if (dialect_ == kHpgl) {
    if (s_.p1X == 0 && s_.p1Y == 0 && s_.p2X == 0 && s_.p2Y == 0) {
      failDrawing(kErrorScalingPointsNotSet);
      return kDisplayFailed;
    }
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
  number();  // the width is not used
  const float h = number();
  if (absolute) {
    s_.characterHeight = h * s_.unitsPerCentimetre;
  } else {
    s_.characterHeight = static_cast<float>(sub32(s_.p2Y, s_.p1Y)) * h / 100.0f;
  }
}

bool Drawer::label() {
  if (dialect_ != kHpgl) {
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
  const bool rotated = settings.plotter.rotation != 0;
  const double extent = rotated ? s_.screenWidth : s_.screenHeight;
  const auto hp =
      static_cast<float>(extent * s_.zoom * s_.characterHeight / plottingExtent(kAxisY));
  const int32_t m = truncToInt32(hp / 8.0f);
  const int32_t cx = s_.screenX, cy = s_.screenY;
  if (m >= 1) {
    drawPlotText(cx, cy, text, n, rotated, m);
  } else if (!rotated) {
    const int32_t y = truncToInt32(cy - hp / 2.0);
    drawPlotLine(cx, y, truncToInt32(cx + n * static_cast<double>(hp) * 6.0 / 7.0), y);
  } else {
    const int32_t x = truncToInt32(cx - hp / 2.0);
    drawPlotLine(x, cy, x, truncToInt32(cy - n * static_cast<double>(hp) * 6.0 / 7.0));
  }
  return true;
}

void Drawer::labelTerminator() {
  if (dialect_ == kHpgl) {
    const int c = stream_.readByte();
    if (c != PlotStream::kEndOfFile) s_.labelTerminator = static_cast<uint8_t>(c);
  } else {
    s_.labelTerminator = static_cast<uint8_t>(static_cast<uint32_t>(integer()) & 0xFF);
  }
}

void Drawer::scalingPoints() {
  if (peekForTerminator(stream_, dialect_)) {
    const PlotterDefinition& p = settings.plotter;
    s_.p1X = p.p1X;
    s_.p1Y = p.p1Y;
    s_.p2X = p.p2X;
    s_.p2Y = p.p2Y;
    return;
  }
  s_.p1X = integer();
  s_.p1Y = integer();
  s_.p2X = integer();
  s_.p2Y = integer();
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
  const int32_t x0 = s_.plotX, y0 = s_.plotY;
  const double extent = xTick ? static_cast<double>(s_.windowYMax) - s_.windowYMin
                              : static_cast<double>(s_.windowXMax) - s_.windowXMin;
  const double low = extent * s_.tickNegative / 10000.0;
  const double high = extent * s_.tickPositive / 10000.0;
  s_.penDown = false;
  bool open = xTick ? moveOrDraw(x0, truncToInt32(y0 - low)) : moveOrDraw(truncToInt32(x0 - low), y0);
  s_.penDown = true;
  open = (xTick ? moveOrDraw(x0, truncToInt32(y0 + high))
                : moveOrDraw(truncToInt32(x0 + high), y0)) && open;
  s_.penDown = false;
  s_.plotX = x0;
  s_.plotY = y0;
  return open;
}

int Drawer::run() {
  while (!stream_.endOfFile()) {
    if (keys_ != nullptr) {
      const int key = keys_->pollKey();
      if (key == kKeyF1) {
        keys_->showDrawingHelp();
      } else if (key == kEscape) {
        return kDisplayDone;
      }
    }
    const Mnemonic m = readCommandMnemonic(stream_, dialect_);
    if (isNumberStart(static_cast<uint8_t>(m.text[0]))) {
      stream_.pushBack(static_cast<uint8_t>(m.text[0]));
      const UserPoint p = readPoint();
      if (!moveOrDraw(p.x, p.y)) return kDisplayMaxZoom;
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
        deviceControl();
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
        if (dialect_ == kHpgl) {
          for (;;) {
            const int c = stream_.readByte();
            if (c == terminator_ || c == PlotStream::kEndOfFile) break;
            if (isLetter(c)) {
              stream_.pushBack(c);
              break;
            }
          }
        }
        break;
      case Action::kUnrecognised:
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
  s.plotX = s.plotY = 0;
  s.screenX = s.screenY = 0;
  s.clipXMin = 0;
  s.clipYMin = 0;
  s.clipXMax = s.screenWidth;
  s.clipYMax = s.screenHeight;
  resetInterpreterState(selectDialect(settings.plotter));
  return Drawer(stream, keys).run();
}

}  // namespace kestrova
