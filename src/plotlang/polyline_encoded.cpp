#include "plotlang/polyline_encoded.h"

#include <cmath>

#include "core/settings_record.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

namespace {

// Flag characters, each in its seven-bit form; the eight-bit form adds 128.
constexpr int kSelectPen = ':';
constexpr int kPenUp = '<';
constexpr int kAbsolute = '=';
constexpr int kFractionalData = '>';
constexpr int kSevenBitMode = '7';

inline bool isFlag(int c, int flag) {
  return c == flag || c == flag + 128;
}

void selectPen(int32_t pen, PolylineOutput& output) {
  InterpreterState& s = interpreter;
  // Pens beyond 0..8 are clamped once, and the one pen gives both the layer
  // (through its colour) and the width.
  if (s.runMode == kRunDxf) s.selectedPen = static_cast<uint8_t>(clampPen(pen));
  lineThicknessForPen(pen, s.runMode == kRunDisplay ? kThicknessScreen : kThicknessPlotterUnits);
  output.penSelected(pen);
}

// The value of a number's digit sum: the sign in the lowest bit, then the
// fractional bits taken off.
// The signs of a drawing are as likely one way as the other: the sign is taken
// without a branch. (A sum of 2^31 or more is a negative int32 whose low bit
// never negates: it halves toward zero.)
inline bool finishPeNumber(uint32_t sum, int16_t fractionalBits, int32_t& value) {
  const int32_t v = static_cast<int32_t>(sum);
  const int32_t half = v / 2;
  const int32_t negate = (sum & 0x80000001u) == 1u ? -1 : 0;
  int32_t r = (half ^ negate) - negate;
  // r / 2^f, exact in double (a power-of-two scaling), then truncated.
  if (fractionalBits != 0) [[unlikely]]
    r = truncToInt32(std::ldexp(static_cast<double>(r), -fractionalBits));
  value = r;
  return true;
}

// What a byte is at the start of an item of a PE command.
enum PeItem : uint8_t {
  kPeNumber = 0,  // the first digit of a pair
  kPeEnd,         // the semicolon
  kPeLineBreak,   // CR or LF, skipped
  kPeSevenBit,
  kPeSelectPen,
  kPePenUp,
  kPeAbsolute,
  kPeFractional,
};
struct PeItems {
  uint8_t of[256] = {};
  constexpr PeItems() {
    of[int{';'}] = kPeEnd;
    of[int{'\r'}] = of[int{'\n'}] = kPeLineBreak;
    const int flags[][2] = {{kSevenBitMode, kPeSevenBit},
                            {kSelectPen, kPeSelectPen},
                            {kPenUp, kPePenUp},
                            {kAbsolute, kPeAbsolute},
                            {kFractionalData, kPeFractional}};
    for (const auto& f : flags) of[f[0]] = of[f[0] + 128] = static_cast<uint8_t>(f[1]);
  }
};
constexpr PeItems kPeItems;

}  // namespace

namespace {

// The long way of a number: a byte at a time through the stream from `p` in
// its buffer, with `sum` and `weight` for the digits before it.
[[gnu::noinline]] bool decodePeNumberOn(PlotStream& stream, const uint8_t* p, int base,
                                        int16_t fractionalBits, uint32_t sum, uint32_t weight,
                                        int32_t& value) {
  const int lastFrom = base == 64 ? 191 : 95;
  const uint32_t radix = base == 64 ? 64 : 32;
  // The usual number stands whole in the stream's buffer without a line
  // break: take its digits there with a pointer of our own.
  const uint8_t* const end = stream.endOfBytesInHand();
  for (; p != end && *p != '\r' && *p != '\n'; ++p) {
    const int c = *p;
    const bool last = c >= lastFrom;
    const int digit = last ? c - lastFrom : c - 63;
    sum += static_cast<uint32_t>(digit) * weight;
    weight *= radix;
    if (last) {
      stream.takeBytesUpTo(p + 1);
      return finishPeNumber(sum, fractionalBits, value);
    }
  }
  stream.takeBytesUpTo(p);
  for (;;) {
    int c = readPeCharacter(stream);
    if (c == PlotStream::kEndOfFile) return false;
    bool last = c >= lastFrom;
    int digit = last ? c - lastFrom : c - 63;  // bytes below 63 give negative digits
    sum += static_cast<uint32_t>(digit) * weight;
    weight *= radix;
    if (last) break;
  }
  return finishPeNumber(sum, fractionalBits, value);
}

// Digits are weighted least significant first; the sum wraps in 32 bits, so
// digits past the sixth (base 64) or seventh (base 32) add nothing and a
// number of any length is simply read to its last digit. The numbers of one
// or two digits that drawings are made of are taken here in the buffer; the
// rest, and every number that meets a line break or the buffer's end, the
// long way, which gives the same value.
[[gnu::always_inline]] inline bool decodePeNumberInline(PlotStream& stream, int base,
                                                        int16_t fractionalBits, int32_t& value) {
  const int lastFrom = base == 64 ? 191 : 95;
  const uint32_t radix = base == 64 ? 64 : 32;
  const uint8_t* p = stream.bytesInHand();
  if (stream.endOfBytesInHand() - p >= 2) [[likely]] {
    const int c = p[0];
    if (c >= lastFrom) {
      stream.takeBytesUpTo(p + 1);
      return finishPeNumber(static_cast<uint32_t>(c - lastFrom), fractionalBits, value);
    }
    const int d = p[1];
    // A first digit below 63 (a line break among them) goes the long way.
    if (c >= 63 && d >= lastFrom) {
      stream.takeBytesUpTo(p + 2);
      return finishPeNumber(static_cast<uint32_t>(c - 63) + static_cast<uint32_t>(d - lastFrom) * radix,
                            fractionalBits, value);
    }
  }
  return decodePeNumberOn(stream, p, base, fractionalBits, 0, 1, value);
}

}  // namespace

bool decodePeNumber(PlotStream& stream, int base, int16_t fractionalBits, int32_t& value) {
  return decodePeNumberInline(stream, base, fractionalBits, value);
}

int decodePeCommand(PlotStream& stream, PolylineOutput& output, bool zoom) {
  InterpreterState& s = interpreter;
  int base = 64;
  int16_t fractionalBits = 0;
  bool absoluteNext = false;
  const bool savedPenDown = s.penDown;
  s.penDown = true;
  int lastItem = -1;

  for (;;) {
    // The item's first byte: looked at in the buffer where it stands there,
    // so that a pair's first digit is not read and pushed back again.
    int c;
    const uint8_t* p = stream.bytesInHand();
    if (p != stream.endOfBytesInHand() && kPeItems.of[*p] != kPeLineBreak) {
      c = *p;
      if (kPeItems.of[c] != kPeNumber) stream.takeBytesUpTo(p + 1);
    } else {
      c = readPeCharacter(stream);
      if (stream.endOfFile()) break;
      if (kPeItems.of[c] == kPeNumber) stream.pushBack(c);
    }
    if (kPeItems.of[c] == kPeEnd) break;
    lastItem = c;
    switch (kPeItems.of[c]) {
      case kPeSevenBit:
        base = 32;
        continue;
      case kPeSelectPen: {
        int32_t pen;
        if (decodePeNumberInline(stream, base, fractionalBits, pen) && pen != -1)
          selectPen(pen, output);
        continue;
      }
      case kPePenUp:
        s.penDown = false;
        continue;
      case kPeAbsolute:
        absoluteNext = true;
        continue;
      case kPeFractional: {
        int32_t bits;
        if (decodePeNumberInline(stream, base, fractionalBits, bits))
          fractionalBits = static_cast<int16_t>(bits);
        continue;
      }
      default:
        break;
    }
    int32_t dx, dy;
    int32_t tx, ty;
    if (fractionalBits > 0 && fractionalBits < 32 && !strictVocabulary()) [[unlikely]] {
      // Fractional data keeps its fractions: the pair's user units are
      // whole numbers over 2^f, not cut to whole units.
      if (!decodePeNumberInline(stream, base, 0, dx)) continue;
      if (!decodePeNumberInline(stream, base, 0, dy)) continue;
      const double fx = std::ldexp(static_cast<double>(dx), -fractionalBits);
      const double fy = std::ldexp(static_cast<double>(dy), -fractionalBits);
      const double x = absoluteNext ? fx : exactPlotX() + fx;
      const double y = absoluteNext ? fy : exactPlotY() + fy;
      absoluteNext = false;
      setPlotPosition(x, y);
      tx = userToPlotter(kAxisX, x);
      ty = userToPlotter(kAxisY, y);
      if (!output.pointReached(tx, ty, zoom)) return 0;
      s.penDown = true;
      continue;
    }
    // A pair cut off by the end of the file is not used; the loop then ends.
    if (!decodePeNumberInline(stream, base, fractionalBits, dx)) continue;
    if (!decodePeNumberInline(stream, base, fractionalBits, dy)) continue;
    if (absoluteNext || wholePlotPosition()) {
      // Whole positions wrap in 32 bits as they always have.
      const int32_t x = absoluteNext ? dx : add32(s.plotX, dx);
      const int32_t y = absoluteNext ? dy : add32(s.plotY, dy);
      absoluteNext = false;
      setWholePlotPosition(x, y);
      tx = applyUserScaling(kAxisX, x);
      ty = applyUserScaling(kAxisY, y);
    } else {
      const double x = exactPlotX() + dx;
      const double y = exactPlotY() + dy;
      setPlotPosition(x, y);
      tx = userToPlotter(kAxisX, x);
      ty = userToPlotter(kAxisY, y);
    }
    if (!output.pointReached(tx, ty, zoom)) return 0;
    s.penDown = true;
  }
  if (!isFlag(lastItem, kPenUp)) s.penDown = savedPenDown;
  return 1;
}

}  // namespace kestrova
