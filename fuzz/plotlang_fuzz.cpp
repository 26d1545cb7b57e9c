// Arbitrary bytes through the plot file reader, the dialect tables, the
// interpreter state's transformations and the PE decoder, in all three
// dialects, reading each input to its end; and the pair reader checked
// against reading the numbers one by one; the palettes a wrapper's PCL sets
// stay in range.
#include <cstddef>
#include <cstdint>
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

namespace {

using namespace kestrova;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

// Draws nothing, but clips every stroke against the screen as the display will.
struct ClippingOutput : PolylineOutput {
  void penSelected(int32_t pen) override { (void)colourForPen(pen, 15); }
  bool pointReached(int32_t x, int32_t y, bool) override {
    ScreenPoint p = plotPointToScreen(x, y);
    int32_t x1 = interpreter.screenX, y1 = interpreter.screenY, x2 = p.x, y2 = p.y;
    if (interpreter.penDown) clipSegment(x1, y1, x2, y2);
    interpreter.screenX = p.x;
    interpreter.screenY = p.y;
    return graphicsActive();
  }
};

// The palette a wrapper's PCL sets: sizes and colours always in range.
struct CheckingPalette : PclPalette {
  static void check(const PaletteColour& c) {
    for (double v : {c.r, c.g, c.b})
      if (!(v >= 0.0 && v <= 255.0)) __builtin_trap();
  }
  void defaultPalette() override {}
  void createPalette(int size, const PaletteColour* colours, bool) override {
    if (size < 2 || size > 256) __builtin_trap();
    for (int i = 0; i < size; ++i) check(colours[i]);
  }
  void assignColour(int index, const PaletteColour& colour) override {
    if (index < 0 || index > 255) __builtin_trap();
    check(colour);
  }
};

void walk(const uint8_t* data, size_t size, Dialect d) {
  PlotStream s;
  s.openMemory(data, size);
  interpreter = InterpreterState{};
  interpreter.runMode = static_cast<int16_t>(d);  // display, plot file and DXF in turn
  interpreter.screenWidth = 639;
  interpreter.screenHeight = 479;
  interpreter.clipXMax = 639;
  interpreter.clipYMax = 479;
  resetInterpreterState(d);
  setGraphicsActive(true);
  ClippingOutput out;
  CheckingPalette palette;
  const uint8_t terminator = commandTerminator(d);
  int values = 0;
  std::vector<FigurePoint> ring;  // the pairs read so far, for the figures
  while (!s.endOfFile()) {
    Mnemonic m = readCommandMnemonic(s, d);
    unsigned char first = static_cast<unsigned char>(m.text[0]);
    if (isNumberStart(first)) {
      s.pushBack(first);
      float x = readNumber(s, d), y = readNumber(s, d);
      int32_t ix = truncToInt32(x), iy = truncToInt32(y);
      // Numbers feed the scaling window and points in turn, so that user
      // scaling and the mapping see hostile values too.
      switch (values++ % 8) {
        case 0:
          interpreter.windowXMin = ix;
          interpreter.windowXMax = iy;
          break;
        case 1:
          interpreter.windowYMin = ix;
          interpreter.windowYMax = iy;
          break;
        case 2:
          interpreter.p1X = ix;
          interpreter.p2X = iy;
          break;
        case 3:
          interpreter.p1Y = ix;
          interpreter.p2Y = iy;
          interpreter.userScaling = true;
          break;
        case 4:
          interpreter.zoom = x;
          break;
        case 5: {
          // HP-GL/2's real scaling of each type, with the numbers as they come.
          const double v[7] = {x, y, -static_cast<double>(x), 2.0 * y,
                               static_cast<double>((values / 8) % 3), y, x};
          setUserScaling(v, 4 + (values / 8) % 4);
          (void)uniformUserScaling();
          break;
        }
        default:
          break;
      }
      setPlotPosition(x, y);
      (void)userToPlotter(kAxisX, x);
      (void)plotterToUser(kAxisY, y);
      if (ring.size() < 64) ring.push_back({x, y});
      interpreter.plotX = ix;
      interpreter.plotY = iy;
      out.pointReached(applyUserScaling(kAxisX, ix), applyUserScaling(kAxisY, iy), false);
      setGraphicsActive(true);
    } else if (matches(m, d, kSlotPolylineEncoded) || (m.text[0] == 'P' && m.text[1] == 'E')) {
      decodePeCommand(s, out, false);
      setGraphicsActive(true);
    } else if (matches(m, d, kSlotLabel)) {
      char text[128];
      std::size_t n = 0;
      readLabelText(s, interpreter.labelTerminator, text, 127, &n);
      // Laid out with whatever the numbers made of the sizes, direction and path.
      std::vector<PlacedLabelPiece> pieces;
      LabelEnd end;
      layoutLabel(text, n, interpreter.labelOrigin, interpreter.characterWidth,
                  interpreter.characterHeight, interpreter.labelDirection, labelSpacing(), pieces,
                  end);
    } else if (matches(m, d, kSlotTextPath)) {
      const double v[2] = {readNumber(s, d), readNumber(s, d)};
      setTextPath(v, 2);
    } else if (matches(m, d, kSlotLineType) || matches(m, d, kSlotTickLength)) {
      // Optional parameters, taken only when a number follows.
      while (parameterFollows(s, d)) interpreter.labelDirection = readNumber(s, d);
    } else if (matches(m, d, kSlotLabelOrigin)) {
      interpreter.labelOrigin = static_cast<uint8_t>(truncToInt32(readNumber(s, d)));
    } else if (matches(m, d, kSlotFillPolygon) || matches(m, d, kSlotArc)) {
      // The figures of the pairs read so far: chords and hatching.
      const float a = readNumber(s, d), b = readNumber(s, d);
      std::vector<FigurePoint> chords;
      if (!ring.empty())
        appendArcPoints(chords, ring[0], a, b, a * b, chordAngle(b, a > 0, a));
      if (ring.size() >= 3) {
        FigurePoint c;
        circleThrough(ring[0], ring[1], ring[2], c);
      }
      if (ring.size() >= 4) appendBezierPoints(chords, ring[0], ring[1], ring[2], ring[3]);
      std::vector<std::vector<FigurePoint>> rings{ring, chords};
      std::vector<FigureSegment> lines;
      hatchPolygon(rings, b, a, (values & 1) != 0, {0.0, 0.0}, lines);
      ring.clear();
    } else if (first == 27 && m.text[1] != '.') {
      skipWrapperSequence(s, static_cast<unsigned char>(m.text[1]), &palette);
    } else if (isPjlLine(m)) {
      skipPjlLine(s);
    } else if (findExtendedSlot(m, d) >= 0) {
      skipNumericParameters(s, d);
    } else if (matches(m, d, kSlotLabelTerminator)) {
      interpreter.labelTerminator = static_cast<uint8_t>(s.readByte());
    } else if (matches(m, d, kSlotPenWidth)) {
      float w = readNumber(s, d);
      interpreter.penWidth[clampPen(truncToInt32(readNumber(s, d)))] = w;
    } else if (matches(m, d, kSlotSelectPen)) {
      if (!peekForTerminator(s, d)) {
        int32_t p = truncToInt32(readNumber(s, d));
        lineThicknessForPen(p, kThicknessScreen);
        lineThicknessForPen(p, kThicknessPlotterUnits);
      }
    } else if (first == 27) {
      // A device-control search that goes back to where it began.
      int64_t noted = s.tell();
      for (int n = 0; n < 11 && s.readByte() != ':' && !s.endOfFile(); ++n) {
      }
      s.seek(noted);
      skipPast(s, 'N');
    } else if (m.text[0] == slotEntry(d, kSlotOutputGroup)[0]) {
      skipPast(s, terminator);
    } else {
      findSlot(m, d);
    }
  }
}

}  // namespace

// The pair reader against two readNumber calls, from every byte of the input
// on: the same floats bit for bit and the same place in the stream. A
// difference is a fault, reported as a crash.
void comparePairs(const uint8_t* data, size_t size, Dialect d) {
  PlotStream a, b;
  a.openMemory(data, size);
  b.openMemory(data, size);
  while (!b.endOfFile()) {
    float x, y;
    readNumberPair(a, d, x, y);
    const float wantX = readNumber(b, d);
    const float wantY = readNumber(b, d);
    if (std::memcmp(&x, &wantX, sizeof x) != 0 || std::memcmp(&y, &wantY, sizeof y) != 0 ||
        a.tell() != b.tell() || a.endOfFile() != b.endOfFile())
      __builtin_trap();
    a.readByte();
    b.readByte();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietPresenter quiet;
  static bool once = [] {
    setErrorPresenter(&quiet);
    settings = builtInDefaults();
    return true;
  }();
  (void)once;
  // The first byte, when there is one, picks a rotation and an aspect so both
  // mappings are reached.
  if (size > 0) {
    settings.plotter.rotation = data[0] & 1;
    settings.screenAspect = (data[0] & 2) ? 0.5 : 2.0;
  }
  for (int d = 0; d < kDialectCount; ++d) walk(data, size, static_cast<Dialect>(d));
  for (int d = 0; d < kDialectCount; ++d) comparePairs(data, size, static_cast<Dialect>(d));
  return 0;
}
