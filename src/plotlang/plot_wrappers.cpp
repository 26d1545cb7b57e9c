#include "plotlang/plot_wrappers.h"

#include <algorithm>
#include <cstdint>

namespace kestrova {

namespace {

constexpr int kEscape = 27;

inline bool isLower(int c) {
  return c >= 'a' && c <= 'z';
}
inline bool isUpper(int c) {
  return c >= 'A' && c <= 'Z';
}
inline bool isValueByte(int c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A PCL value: its sign and digits, with up to four after the point.
struct PclValue {
  int64_t whole = 0;  // the digits before the point, with the sign
  double real = 0.0;  // all of it
};

// Reads a PCL value (sign, digits, point) and the byte after it, which is returned.
int readValue(PlotStream& stream, PclValue& value) {
  int64_t whole = 0, fraction = 0, scale = 1;
  bool negative = false, point = false;
  int c = stream.readByte();
  while (isValueByte(c)) {
    if (c == '-') negative = true;
    if (c == '.') point = true;
    if (c >= '0' && c <= '9') {
      if (!point && whole < 100000000) whole = whole * 10 + (c - '0');
      if (point && scale < 10000) {
        fraction = fraction * 10 + (c - '0');
        scale *= 10;
      }
    }
    c = stream.readByte();
  }
  value.whole = negative ? -whole : whole;
  value.real =
      static_cast<double>(whole) + static_cast<double>(fraction) / static_cast<double>(scale);
  if (negative) value.real = -value.real;
  return c;
}

void skipBytes(PlotStream& stream, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (stream.readByte() == PlotStream::kEndOfFile) return;
}

// CID's data: the first bytes (all that the palette reads) kept, the rest
// read past; nothing for the palette when the file ends before its count.
void readImageData(PlotStream& stream, int64_t count, PclPalette* palette) {
  uint8_t data[18];
  int kept = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int c = stream.readByte();
    if (c == PlotStream::kEndOfFile) return;
    if (kept < static_cast<int>(sizeof data)) data[kept++] = static_cast<uint8_t>(c);
  }
  if (palette != nullptr) palette->configureImageData(data, kept);
}

// Whether the value ended by `letter` (lower case) in the sequence ESC
// `group` `parameter` counts data bytes that follow it: W in every group
// (raster rows, CID, patterns, fonts), V in ESC*b (a raster plane), X in
// ESC&p (transparent print data).
bool countsData(int group, int parameter, int letter) {
  return letter == 'w' || (letter == 'v' && group == '*' && parameter == 'b') ||
         (letter == 'x' && group == '&' && parameter == 'p');
}

// The rest of a parameterised sequence after ESC and its group character
// (& * ( )): an optional lower-case parameter letter, then values each
// ended by a letter, lower case while more follow, upper case at the end. A
// value ended by a letter that counts data reads that many bytes after it.
// The palette's sequences (ESC*r, ESC*v) go to `palette`.
void skipParameterised(PlotStream& stream, int group, PclPalette* palette) {
  int parameter = stream.readByte();
  if (!isLower(parameter)) {
    stream.pushBack(parameter);
    parameter = 0;
  }
  for (int values = 0; values < 1000; ++values) {
    PclValue value;
    const int c = readValue(stream, value);
    if (!(isUpper(c) || isLower(c) || c == '@')) {
      stream.pushBack(c);  // not ours: the sequence ends before it
      return;
    }
    const int letter = isUpper(c) ? c - 'A' + 'a' : c;
    if (countsData(group, parameter, letter)) {
      if (group == '*' && parameter == 'v' && letter == 'w') {
        if (value.whole > 0) readImageData(stream, value.whole, palette);
      } else if (value.whole > 0) {
        skipBytes(stream, value.whole);
      }
    } else if (palette != nullptr && group == '*' && parameter == 'r' && letter == 'u') {
      palette->simpleColour(value.whole);
    } else if (palette != nullptr && group == '*' && parameter == 'v') {
      if (letter >= 'a' && letter <= 'c') palette->component(letter - 'a', value.real);
      if (letter == 'i') palette->assignIndex(value.whole);
    }
    if (!isLower(c)) return;  // an upper-case letter (or '@') ends the sequence
  }
}

// ESC% value letter: B enters HP-GL/2, A leaves it, X with -12345 exits to PJL.
int readPercentSequence(PlotStream& stream) {
  PclValue value;
  int c = readValue(stream, value);
  if (!(isUpper(c) || isLower(c))) {
    stream.pushBack(c);
    return 0;
  }
  return c;
}

WrapperSequence skipSequenceAfter(PlotStream& stream, int second, bool& enteredHpgl2,
                                  PclPalette* palette) {
  enteredHpgl2 = false;
  switch (second) {
    case 'E':
      if (palette != nullptr) {
        palette->reset();
        palette->defaultPalette();
      }
      return kWrapperSkipped;
    case '%': {
      const int letter = readPercentSequence(stream);
      if (letter == 'B') enteredHpgl2 = true;
      if (letter == 'A') return kWrapperPclPart;
      return kWrapperSkipped;
    }
    case '&':
    case '*':
    case '(':
    case ')':
      skipParameterised(stream, second, palette);
      return kWrapperSkipped;
    default:
      return kNotAWrapper;
  }
}

// The eight colours by the bits of their index (1 red, 2 green, 4 blue), or
// in CMY (1 cyan, 2 magenta, 4 yellow).
PaletteColour indexColour(int index, bool cmy) {
  const double r = (index & 1) ? 255 : 0, g = (index & 2) ? 255 : 0, b = (index & 4) ? 255 : 0;
  return cmy ? PaletteColour{255 - r, 255 - g, 255 - b} : PaletteColour{r, g, b};
}

// A new palette of `size` entries in the default colours of its space: the
// eight colours by their index, white (black in CMY) last in a smaller one,
// black beyond the eighth.
void createDefaultPalette(PclPalette& palette, int size, bool cmy, bool fixed) {
  PaletteColour colours[256];
  for (int i = 0; i < size; ++i) {
    colours[i] = i < 8 ? indexColour(i, cmy) : PaletteColour{};
    if (size < 8 && i == size - 1) colours[i] = indexColour(7, cmy);
  }
  palette.createPalette(size, colours, fixed);
}

}  // namespace

void PclPalette::reset() {
  space_ = 0;
  for (int p = 0; p < 3; ++p) {
    black_[p] = 0;
    white_[p] = 255;
    components_[p] = 0;
  }
}

void PclPalette::simpleColour(int64_t mode) {
  if (mode != 1 && mode != 3 && mode != -3) return;
  reset();
  space_ = mode == -3 ? 1 : 0;
  if (mode == 1) {
    createDefaultPalette(*this, 2, true, true);  // one black plane: white, black
  } else {
    createDefaultPalette(*this, 8, mode == -3, true);
  }
}

void PclPalette::configureImageData(const uint8_t* data, int length) {
  // The short form: colour space, pixel encoding, bits per index, bits per
  // primary; the long form adds the white and black references (device RGB
  // and CMY), two bytes each, signed, most significant first.
  if (length < 6 || data[0] > 4 || data[1] > 3) return;
  const int bits = data[2];
  int size = 8;  // the direct encodings
  if (data[1] <= 1) {
    if (bits < 1 || bits > 8) return;
    size = 1 << bits;
  }
  space_ = data[0];
  const bool cmy = space_ == 1;
  for (int p = 0; p < 3; ++p) {
    components_[p] = 0;
    const int primary = data[3 + p] >= 1 && data[3 + p] <= 16 ? data[3 + p] : 8;
    const double top = static_cast<double>((1 << primary) - 1);
    // In CMY a primary's 0 is no ink: white.
    white_[p] = cmy ? 0 : top;
    black_[p] = cmy ? top : 0;
    if (length >= 18 && space_ <= 1) {
      const auto reference = [&](int at) {
        return static_cast<double>(
            static_cast<int16_t>(static_cast<uint16_t>(data[at] << 8 | data[at + 1])));
      };
      const double white = reference(6 + 2 * p), black = reference(12 + 2 * p);
      if (white != black) {
        white_[p] = white;
        black_[p] = black;
      }
    }
  }
  createDefaultPalette(*this, size, cmy, false);
}

void PclPalette::component(int which, double value) {
  if (which >= 0 && which < 3) components_[which] = value;
}

void PclPalette::assignIndex(int64_t index) {
  // The components are spent on the entry, in range or not.
  double level[3];
  for (int p = 0; p < 3; ++p) {
    level[p] = std::clamp((components_[p] - black_[p]) / (white_[p] - black_[p]), 0.0, 1.0);
    components_[p] = 0;
  }
  // CIE L*a*b* and luminance-chrominance components are not red, green and
  // blue: their entries keep the palette's default colours.
  if (index < 0 || index > 255 || space_ > 2) return;
  assignColour(static_cast<int>(index),
               PaletteColour{level[0] * 255, level[1] * 255, level[2] * 255});
}

WrapperSequence skipWrapperSequence(PlotStream& stream, int second, PclPalette* palette) {
  bool entered;
  WrapperSequence kind = skipSequenceAfter(stream, second, entered, palette);
  if (kind != kWrapperPclPart) return kind;
  // PCL content: text, PCL sequences with their data, up to ESC%#B.
  for (;;) {
    int c = stream.readByte();
    if (c == PlotStream::kEndOfFile) return kWrapperPclPart;
    if (c != kEscape) continue;
    int next = stream.readByte();
    if (next == PlotStream::kEndOfFile) return kWrapperPclPart;
    skipSequenceAfter(stream, next, entered, palette);
    if (entered) return kWrapperPclPart;
  }
}

void skipPjlLine(PlotStream& stream) {
  skipPast(stream, '\n');
}

bool skipBeyondTheTables(PlotStream& stream, Dialect dialect, const Mnemonic& m,
                         uint8_t labelTerminator, PclPalette* palette) {
  if (dialect != kHpgl || strictVocabulary()) return false;
  if (static_cast<uint8_t>(m.text[0]) == kEscape) {
    return m.text[1] != '.' &&
           skipWrapperSequence(stream, static_cast<uint8_t>(m.text[1]), palette) != kNotAWrapper;
  }
  if (isPjlLine(m)) {
    skipPjlLine(stream);
    return true;
  }
  if (matches(m, dialect, kSlotBufferLabel)) {
    skipPast(stream, labelTerminator);
    return true;
  }
  if (matches(m, dialect, kSlotSymbolMode)) {
    if (!peekForTerminator(stream, dialect)) {
      stream.readByte();
      peekForTerminator(stream, dialect);
    }
    return true;
  }
  const int slot = findExtendedSlot(m, dialect);
  if (slot < 0) return false;
  // Parameters up to the terminator; a letter outside quotes ends them too,
  // except in a comment or message, which runs to its terminator.
  const bool quoted = takesQuotedText(slot), wholeText = quoted && !takesParameterLetters(slot);
  bool inQuotes = false;
  for (;;) {
    const int c = stream.readByte();
    if (c == PlotStream::kEndOfFile) break;
    if (quoted && c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == ';') break;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if ((letter && !wholeText) || c == kEscape) {
      stream.pushBack(c);
      break;
    }
  }
  return true;
}

}  // namespace kestrova
