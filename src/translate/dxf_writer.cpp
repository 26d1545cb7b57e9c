#include "translate/dxf_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/dxf_units.h"
#include "core/settings_record.h"
#include "plotlang/figure_commands.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

namespace {

OutputSink* gSink = nullptr;
void (*gCountEntity)() = nullptr;

struct LineType {
  const char* name;
  const char* description;
  int16_t elements;
  double totalLength;
  double lengths[6];
};

const LineType kLineTypes[9] = {
    {"CONTINUOUS", "Solid line", 0, 0.0, {}},
    {"DOT", "..................", 2, 0.25, {0.0, -0.25}},
    {"HIDDEN", "_ _ _ _ _ _ _ _ _ ", 2, 0.5, {0.25, -0.25}},
    {"DASHED", "__ __ __ __ __ __ ", 2, 0.75, {0.5, -0.25}},
    {"DASHDOT", "__ . __ . __ . __ ", 4, 1.0, {0.5, -0.25, 0.0, -0.25}},
    {"CENTER", "____ _ ____ _ ____", 4, 2.0, {1.25, -0.25, 0.25, -0.25}},
    {"PHANTOM", "_____ _ _ _____ _ ", 6, 2.5, {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
    {"BORDER", "__ __ . __ __ . __", 6, 1.75, {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
    {"DIVIDE", "__ . . __ . . __ .", 6, 1.25, {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
};

const char* const kLayerNames[16] = {"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                     "8", "9", "10", "11", "12", "13", "14", "15"};

// ASCII group codes as "%3d" CR LF, five bytes each.
struct AsciiCodeTable {
  char text[256][5];
  constexpr AsciiCodeTable() : text() {
    for (int c = 0; c < 256; ++c) {
      text[c][0] = c >= 100 ? static_cast<char>('0' + c / 100) : ' ';
      text[c][1] = c >= 10 ? static_cast<char>('0' + c / 10 % 10) : ' ';
      text[c][2] = static_cast<char>('0' + c % 10);
      text[c][3] = '\r';
      text[c][4] = '\n';
    }
  }
};
constexpr AsciiCodeTable kAsciiCodes;

// Room one entity needs at most: 18 groups, of which 9 reals of up to
// kFixedMaxLength characters; everything else is short.
constexpr std::size_t kEntityRoom = 18 * 16 + 9 * (kFixedMaxLength + 2) + 4 * 24;
static_assert(kEntityRoom <= kSinkReserveMax, "an entity fits one reservation");

// Where the text of the real written last in one place stands in the sink's
// buffer, kept for values that come again from one entity to the next: the
// start of a stroke where the stroke before ended. Formatting is the costly
// part of an ASCII entity; copying the same text again gives the same bytes.
// The text is taken from the output itself (a copy made at once would wait
// for the stores that wrote it), so it holds only while the sink has not
// drained since; the DXF output being set anew forgets it.
struct RealText {
  bool valid = false;
  uint64_t bits = 0;
  uint16_t length = 0;
  const char* at = nullptr;
  std::uint64_t drained = 0;
};

// The groups that stand the same from one entity to the next of a pen (the
// entity's name, line type and layer; a fat line's flags, zero elevations and
// widths, the vertices' names and layers), kept as bytes.
struct FixedGroups {
  bool valid = false;
  uint64_t key[3] = {};
  uint16_t length = 0;
  char text[kEntityRoom];  // a part of an entity is never longer than one
};
// Fixed groups up to this long are copied as one block of this size. The room
// for an entity leaves more than this over beyond its longest possible bytes,
// so the excess of the last copy still falls inside it.
constexpr std::size_t kFixedCopy = 160;

RealText gEndXText, gEndYText;

// The texts of the coordinates written so far, by their plotter units: the
// strokes of a drawing come back to the same coordinates again and again, and
// a copy costs less than formatting. Direct-mapped; made for one scale factor
// and emptied when it changes. Only values whose text fits are kept.
struct CoordinateText {
  int32_t units;
  uint8_t length;  // 0: empty
  char text[11];   // what a coordinate below 1000 drawing units needs
};
static_assert(sizeof(CoordinateText) == 16);
constexpr std::size_t kCoordinateTexts = std::size_t{1} << 14;
struct CoordinateTexts {
  uint64_t factorBits = 0;
  CoordinateText of[kCoordinateTexts] = {};
};
CoordinateTexts gCoordinateTexts;

double scaleFactor();

// The coordinate texts for the scale factor `factor`: emptied when it changes.
inline void useCoordinateTexts(double factor) {
  CoordinateTexts& texts = gCoordinateTexts;
  const uint64_t bits = std::bit_cast<uint64_t>(factor);
  if (texts.factorBits == bits) [[likely]]
    return;
  for (CoordinateText& t : texts.of) t.length = 0;
  texts.factorBits = bits;
}

// Writes the text of a coordinate not among the coordinate texts (`v`, the
// value of `units` plotter units) at `out`, and keeps it there when it fits;
// the end of the text.
[[gnu::noinline]] char* newCoordinate(int32_t units, double v, char* out) {
  char* const end = formatFixed(v, out);
  const std::size_t n = static_cast<std::size_t>(end - out);
  if (n <= sizeof CoordinateText::text) {
    CoordinateText& t = gCoordinateTexts.of[static_cast<uint32_t>(units) % kCoordinateTexts];
    std::memcpy(t.text, out, n);
    t.length = static_cast<uint8_t>(n);
    t.units = units;
  }
  return end;
}

// Writes groups into reserved room of the sink. Only for values known not to
// contain CR, LF or NUL (the fixed names and decimal layer names).
struct Groups {
  char* p;
  bool binary;

  void code(uint8_t c) {
    if (binary) {
      *p++ = static_cast<char>(c);
    } else {
      std::memcpy(p, kAsciiCodes.text[c], 5);
      p += 5;
    }
  }
  void end() {
    if (binary) {
      *p++ = 0;
    } else {
      p[0] = '\r';
      p[1] = '\n';
      p += 2;
    }
  }
  void string(uint8_t c, const char* s) {
    code(c);
    std::size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    p += n;
    end();
  }
  void integer(uint8_t c, int16_t v) {
    code(c);
    if (binary) {
      uint16_t u = static_cast<uint16_t>(v);
      p[0] = static_cast<char>(u & 0xff);
      p[1] = static_cast<char>(u >> 8);
      p += 2;
    } else {
      p = formatInteger(v, p);
      end();
    }
  }
  void real(uint8_t c, double v) {
    code(c);
    if (binary) {
      uint64_t u = std::bit_cast<uint64_t>(v);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &u, 8);
      } else {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(u >> (8 * i));
      }
      p += 8;
    } else {
      p = formatFixed(v, p);
      end();
    }
  }
  // A coordinate in plotter units times `factor` (the scale factor, which
  // the coordinate texts are made for): in ASCII the text from `cache` when it
  // holds the value, else from the coordinate texts.
  [[gnu::always_inline]] void coordinate(uint8_t c, int32_t units, double factor, RealText& cache) {
    const double v = units * factor;
    if (binary) {
      real(c, v);
      return;
    }
    code(c);
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const std::uint64_t drained = gSink->bytesDrained();
    if (cache.bits == bits && cache.drained == drained && cache.valid) [[likely]] {
      // Earlier bytes of the same buffer; a group or more always lies between.
      if (cache.length <= sizeof CoordinateText::text) [[likely]] {
        std::memmove(p, cache.at, sizeof CoordinateText::text);
      } else {
        std::memmove(p, cache.at, cache.length);
      }
      p += cache.length;
    } else {
      const CoordinateText& t =
          gCoordinateTexts.of[static_cast<uint32_t>(units) % kCoordinateTexts];
      char* const at = p;
      if (t.units == units && t.length != 0) [[likely]] {
        std::memcpy(p, t.text, sizeof t.text);
        p += t.length;
      } else {
        p = newCoordinate(units, v, p);
      }
      cache = {true, bits, static_cast<uint16_t>(p - at), at, drained};
    }
    end();
  }
  void fixed(const FixedGroups& f) {
    if (f.length <= 64) {
      std::memcpy(p, f.text, 64);
    } else if (f.length <= kFixedCopy) {
      std::memcpy(p, f.text, kFixedCopy);
    } else {
      std::memcpy(p, f.text, f.length);
    }
    p += f.length;
  }
  void layer(int n) {
    code(8);
    if (n >= 0 && n < 16) {
      const char* s = kLayerNames[n];
      p[0] = s[0];
      p[1] = s[1];  // the NUL of one-digit names is overwritten by end()
      p += s[1] != 0 ? 2 : 1;
    } else {
      p = formatInteger(n, p);
    }
    end();
  }
};

bool binaryMode() {
  return settings.binaryDxf != 0;
}

// The fixed groups for `key`, written by `write` into `f` when they are not
// there already.
template <typename Write>
inline const FixedGroups& fixedGroups(FixedGroups& f, const uint64_t (&key)[3], Write write) {
  if (!f.valid || f.key[0] != key[0] || f.key[1] != key[1] || f.key[2] != key[2]) {
    Groups g{f.text, key[0] != 0};
    write(g);
    f.length = static_cast<uint16_t>(g.p - f.text);
    std::memcpy(f.key, key, sizeof f.key);
    f.valid = true;
  }
  return f;
}

// A value in plotter units in drawing units: the exact product of the integer
// and the single-precision factor, rounded once to double. A factor that
// names a unit (millimetres, inches) is taken exactly, so that 10000 plotter
// units are 250 mm, not 250.000004.
double scaleFactor() {
  // Asked for every coordinate: the factor of the setting last seen is kept.
  thread_local uint32_t seenBits = 0;
  thread_local double seenFactor = 0;
  const float f = settings.dxfScale;
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  if (bits == seenBits && seenFactor != 0) [[likely]]
    return seenFactor;
  // A factor that is not a finite number (a damaged program file) would write
  // "inf" or "nan" everywhere; the built-in factor stands in for it.
  double factor = acceptableDxfScale(f) ? static_cast<double>(f) : 0.001;
  if (const DxfUnit* unit = dxfUnitOfScale(f)) factor = unit->factor;
  seenBits = bits;
  seenFactor = factor;
  return factor;
}

double scaled(double plotterUnits) {
  return plotterUnits * scaleFactor();
}

// A radius in drawing units. A negative radius (an HPGL circle may be given
// one, and a negative scale factor makes one) is the same circle; readers
// reject a negative group 40, so its magnitude is written.
double radius(int32_t plotterUnits) {
  return std::fabs(scaled(plotterUnits));
}

Groups begin() {
  return Groups{gSink->reserve(kEntityRoom), binaryMode()};
}
void finish(const Groups& g) {
  gSink->commit(g.p);
}

}  // namespace

void setDxfOutput(OutputSink* sink) {
  gSink = sink;
  gEndXText.valid = gEndYText.valid = false;
}
OutputSink* dxfOutput() {
  return gSink;
}
void setDxfEntityCounter(void (*count)()) {
  gCountEntity = count;
}

void writeStringGroup(uint8_t code, std::string_view text) {
  if (gSink == nullptr) return;
  Groups g = begin();
  g.code(code);
  finish(g);
  const bool binary = g.binary;
  // Copy the runs between the bytes that would end the value early.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    bool stop = i == text.size();
    if (!stop) {
      char c = text[i];
      stop = binary ? c == 0 : (c == '\r' || c == '\n');
    }
    if (stop) {
      gSink->write(text.data() + start, i - start);
      start = i + 1;
    }
  }
  g = begin();
  g.end();
  finish(g);
}

void writeIntegerGroup(uint8_t code, int16_t value) {
  if (gSink == nullptr) return;
  Groups g = begin();
  g.integer(code, value);
  finish(g);
}

void writeRealGroup(uint8_t code, double value) {
  if (gSink == nullptr) return;
  Groups g = begin();
  g.real(code, value);
  finish(g);
}

void writePrologue(int32_t lowX, int32_t highX) {
  if (gSink == nullptr) return;
  if (binaryMode()) {
    static const char kSentinel[22] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'B', 'i', 'n',
                                       'a', 'r', 'y', ' ', 'D', 'X', 'F', 13,  10,  26,  0};
    gSink->write(kSentinel, sizeof kSentinel);
  }
  // The line-type scale in single precision, a twentieth of the range's width.
  // The width is taken exactly: a 32-bit difference could wrap.
  float ltScale = static_cast<float>(static_cast<int64_t>(highX) - lowX);
  ltScale = ltScale / 20.0f;
  ltScale = ltScale * static_cast<float>(scaleFactor());

  Groups g = begin();
  g.string(0, "SECTION");
  g.string(2, "HEADER");
  g.string(9, "$LTSCALE");
  g.real(40, ltScale);
  // The drawing's unit, where the factor makes one a reader knows (the
  // built-in factor makes none, and its header stays as it always was).
  if (const DxfUnit* unit = dxfUnitOfScale(settings.dxfScale); unit && unit->insunits > 0) {
    g.string(9, "$INSUNITS");
    g.integer(70, unit->insunits);
  }
  g.string(0, "ENDSEC");
  g.string(0, "SECTION");
  g.string(2, "TABLES");
  g.string(0, "TABLE");
  g.string(2, "LAYER");
  g.integer(70, 16);  // the 16 layers written
  finish(g);
  for (int n = 0; n < 16; ++n) {
    g = begin();
    g.string(0, "LAYER");
    g.string(2, kLayerNames[n]);
    g.integer(70, 0);
    g.integer(62, static_cast<int16_t>(n == 0 ? 7 : n));
    g.string(6, "CONTINUOUS");
    finish(g);
  }
  g = begin();
  g.string(0, "ENDTAB");
  g.string(0, "TABLE");
  g.string(2, "LTYPE");
  g.integer(70, 9);
  finish(g);
  for (const LineType& t : kLineTypes) {
    g = begin();
    g.string(0, "LTYPE");
    g.string(2, t.name);
    g.integer(70, 64);
    g.string(3, t.description);
    g.integer(72, 65);
    g.integer(73, t.elements);
    g.real(40, t.totalLength);
    for (int i = 0; i < t.elements; ++i) g.real(49, t.lengths[i]);
    finish(g);
  }
  g = begin();
  g.string(0, "ENDTAB");
  g.string(0, "TABLE");
  g.string(2, "STYLE");
  g.integer(70, 1);
  g.string(0, "STYLE");
  g.string(2, "STANDARD");
  g.integer(70, 0);
  g.real(40, 0.0);
  g.real(41, 1.0);
  g.real(50, 0.0);
  g.integer(71, 0);
  g.real(42, 0.2);
  g.string(3, "TXT");
  g.string(4, "");
  g.string(0, "ENDTAB");
  g.string(0, "ENDSEC");
  g.string(0, "SECTION");
  g.string(2, "ENTITIES");
  finish(g);
}

void writeEpilogue() {
  if (gSink == nullptr) return;
  Groups g = begin();
  g.string(0, "ENDSEC");
  g.string(0, "EOF");
  finish(g);
}

void writeSegment(int layer, int lineType, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (interpreter.thickLines && settings.fatLinesAsPolylines != 0) {
    writeFatLine(layer, interpreter.lineThickness, x1, y1, x2, y2);
  } else {
    writeLine(layer, lineType, x1, y1, x2, y2);
  }
}

namespace {
// What stays from one LINE to the next, and from one fat line to the next.
FixedGroups gLineHead, gFatHead, gFatMiddle, gFatTail;
}  // namespace

void writeLine(int layer, int lineType, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (gSink == nullptr) return;
  Groups g = begin();
  const int type = lineType >= 0 && lineType < 9 ? lineType : 0;
  const uint64_t key[3] = {g.binary ? 1u : 0u, static_cast<uint32_t>(layer),
                           static_cast<uint64_t>(type)};
  g.fixed(fixedGroups(gLineHead, key, [&](Groups& h) {
    h.string(0, "LINE");
    h.string(6, lineTypeName(type));
    h.layer(layer);
  }));
  const double factor = scaleFactor();
  if (!g.binary) useCoordinateTexts(factor);
  g.coordinate(10, x1, factor, gEndXText);
  g.coordinate(20, y1, factor, gEndYText);
  g.coordinate(11, x2, factor, gEndXText);
  g.coordinate(21, y2, factor, gEndYText);
  finish(g);
}

void writeFatLine(int layer, int16_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (gSink == nullptr) return;
  const double factor = scaleFactor();
  const double w = width * factor;
  Groups g = begin();
  if (!g.binary) useCoordinateTexts(factor);
  const uint64_t key[3] = {g.binary ? 1u : 0u, static_cast<uint32_t>(layer),
                           std::bit_cast<uint64_t>(w)};
  g.fixed(fixedGroups(gFatHead, key, [&](Groups& h) {
    h.string(0, "POLYLINE");
    h.layer(layer);
    h.integer(66, 1);
    h.real(10, 0.0);
    h.real(20, 0.0);
    h.real(30, 0.0);
    h.real(40, w);
    h.real(41, w);
    h.string(0, "VERTEX");
    h.layer(layer);
  }));
  g.coordinate(10, x1, factor, gEndXText);
  g.coordinate(20, y1, factor, gEndYText);
  g.fixed(fixedGroups(gFatMiddle, key, [&](Groups& h) {
    h.string(0, "VERTEX");
    h.layer(layer);
  }));
  g.coordinate(10, x2, factor, gEndXText);
  g.coordinate(20, y2, factor, gEndYText);
  g.fixed(fixedGroups(gFatTail, key, [&](Groups& h) {
    h.string(0, "SEQEND");
    h.layer(layer);
  }));
  finish(g);
}

void writeCircle(int layer, int32_t cx, int32_t cy, int32_t r) {
  if (gSink == nullptr) return;
  Groups g = begin();
  g.string(0, "CIRCLE");
  g.layer(layer);
  g.real(10, scaled(cx));
  g.real(20, scaled(cy));
  g.real(40, radius(r));
  finish(g);
  if (gCountEntity != nullptr) gCountEntity();
}

void writeArc(int layer, int32_t cx, int32_t cy, int32_t r, double startAngle, double endAngle) {
  if (gSink == nullptr) return;
  Groups g = begin();
  g.string(0, "ARC");
  g.layer(layer);
  g.real(10, scaled(cx));
  g.real(20, scaled(cy));
  g.real(40, radius(r));
  g.real(50, startAngle);
  g.real(51, endAngle);
  finish(g);
}

LabelEnd writeText(PlotStream& stream, int layer, int32_t x, int32_t y) {
  // A DM/PL options group sizes this label already, as the plotter draws it
  // (the strict reading writes the height in force before it).
  const double before = interpreter.characterHeight;
  if (interpreter.dialect == kDmpl) readDmplLabelOptions(stream);
  const double height = strictVocabulary() ? before : interpreter.characterHeight;
  std::string text;
  readLabel(stream, text);
  // DT t,0: the terminator is drawn too, as the label's last character.
  if (interpreter.labelTerminatorPrinted) text.push_back(static_cast<char>(interpreter.labelTerminator));
  return writeLabelText(layer, x, y, height, text);
}

void readLabel(PlotStream& stream, std::string& text) {
  // Held whole (up to a limit); the rest of a longer label is read and dropped.
  constexpr std::size_t kHeld = 1 << 16;
  text.clear();
  const int terminator = interpreter.labelTerminator;
  for (;;) {
    int c = stream.readByte();
    if (c == terminator || c == PlotStream::kEndOfFile) break;
    if (text.size() < kHeld) text.push_back(static_cast<char>(c));
  }
}

LabelEnd writeLabelText(int layer, int32_t x, int32_t y, double height, const std::string& text) {
  const InterpreterState& s = interpreter;
  std::vector<PlacedLabelPiece> pieces;
  LabelEnd end;
  const LabelSpacing spacing = labelSpacing();
  layoutLabel(text.data(), text.size(), s.labelOrigin, s.characterWidth, s.characterHeight,
              s.labelDirection, spacing, pieces, end);
  // Extra space between the characters (ES): the line fits between its
  // baseline's two ends, which a reader's font of any width keeps.
  const bool spaced = spacing.extraSpace != 0.0;
  const double along = s.labelDirection * 3.14159265358979323846 / 180.0;
  const double stepX = std::cos(along), stepY = std::sin(along);
  // The slant (SL) as the oblique angle, in degrees from upright.
  const double oblique = std::atan(static_cast<double>(s.labelSlant)) * 180.0 / 3.14159265358979323846;
  // An empty label is still a TEXT entity.
  if (pieces.empty()) pieces.push_back({0, 0, 0, true, {0.0, 0.0}, {0.0, 0.0}});
  const LabelAlignment alignment = labelAlignment(s.labelOrigin);
  // A negative height draws the label turned half round.
  double angle = s.labelDirection;
  if (height < 0) angle += 180.0;
  const bool binary = binaryMode();
  for (const PlacedLabelPiece& p : pieces) {
    if (gSink == nullptr) break;
    // Rounded: a turned offset of a whole unit must not fall to the unit below.
    const double px = std::round(x + p.at.x), py = std::round(y + p.at.y);
    Groups g = begin();
    g.string(0, "TEXT");
    g.layer(layer);
    g.real(10, scaled(px));
    g.real(20, scaled(py));
    g.real(40, std::fabs(height) * scaleFactor());
    g.code(1);
    finish(g);
    int n = 0;
    for (std::size_t i = p.from; i < p.from + p.length; ++i) {
      const char c = text[i];
      if (c == 0 && binary) continue;  // would end the string and shift every later group
      if (n == kMaxLabelText) break;
      gSink->put(c);
      ++n;
    }
    g = begin();
    g.end();
    if (angle != 0.0) g.real(50, angle);
    if (oblique != 0.0) g.real(51, oblique);
    if (spaced && p.length > 1) {
      const double length =
          (static_cast<double>(p.length) - 1.0) * characterStep(s.characterWidth, spacing) +
          s.characterWidth;
      g.integer(72, 5);  // fit
      g.real(11, scaled(std::round(px + length * stepX)));
      g.real(21, scaled(std::round(py + length * stepY)));
      finish(g);
      if (gCountEntity != nullptr) gCountEntity();
      continue;
    }
    // The label origin as the drawing's own justification, so that a reader's
    // font of other widths still centres or right-aligns the line.
    const int16_t horizontal = p.wholeLine ? static_cast<int16_t>(alignment.horizontal) : 0;
    const int16_t vertical =
        p.wholeLine && alignment.vertical != 0 ? static_cast<int16_t>(alignment.vertical + 1) : 0;
    g.integer(72, horizontal);
    if (horizontal != 0 || vertical != 0) {
      g.real(11, scaled(std::round(x + p.align.x)));
      g.real(21, scaled(std::round(y + p.align.y)));
    }
    if (vertical != 0) g.integer(73, vertical);
    finish(g);
    if (gCountEntity != nullptr) gCountEntity();
  }
  return {{x + end.pen.x, y + end.pen.y}, {x + end.carriage.x, y + end.carriage.y}};
}

int layerForPen(unsigned pen) {
  int16_t index = settings.penColor[pen > 8 ? 8 : pen];
  return index >= 0 && index < 16 ? index : 0;
}

const char* lineTypeName(int index) {
  return index >= 0 && index < 9 ? kLineTypes[index].name : kLineTypes[0].name;
}

int16_t labelJustification(unsigned origin) {
  return static_cast<int16_t>(labelAlignment(static_cast<int>(origin)).horizontal);
}

}  // namespace kestrova
