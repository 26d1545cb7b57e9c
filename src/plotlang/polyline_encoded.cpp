#include "plotlang/polyline_encoded.h"

#include <cmath>

#include "core/settings_record.h"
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
bool finishPeNumber(uint32_t sum, int16_t fractionalBits, int32_t& value) {
  int32_t v = static_cast<int32_t>(sum);
  v = v % 2 == 1 ? -(v / 2) : v / 2;
  // v / 2^f, exact in double (a power-of-two scaling), then truncated.
  if (fractionalBits != 0) v = truncToInt32(std::ldexp(static_cast<double>(v), -fractionalBits));
  value = v;
  return true;
}

}  // namespace

bool decodePeNumber(PlotStream& stream, int base, int16_t fractionalBits, int32_t& value) {
  // Digits are weighted least significant first; the sum wraps in 32 bits, so
  // digits past the sixth (base 64) or seventh (base 32) add nothing and a
  // number of any length is simply read to its last digit.
  const int lastFrom = base == 64 ? 191 : 95;
  const uint32_t radix = base == 64 ? 64 : 32;
  uint32_t sum = 0, weight = 1;
  // The usual number stands whole in the stream's buffer without a line
  // break: take its digits there with a pointer of our own.
  const uint8_t* p = stream.bytesInHand();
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

int decodePeCommand(PlotStream& stream, PolylineOutput& output, bool zoom) {
  InterpreterState& s = interpreter;
  int base = 64;
  int16_t fractionalBits = 0;
  bool absoluteNext = false;
  const bool savedPenDown = s.penDown;
  s.penDown = true;
  int lastItem = -1;

  for (;;) {
    int c = readPeCharacter(stream);
    if (c == ';' || stream.endOfFile()) break;
    lastItem = c;
    if (isFlag(c, kSevenBitMode)) {
      base = 32;
    } else if (isFlag(c, kSelectPen)) {
      int32_t pen;
      if (decodePeNumber(stream, base, fractionalBits, pen) && pen != -1) selectPen(pen, output);
    } else if (isFlag(c, kPenUp)) {
      s.penDown = false;
    } else if (isFlag(c, kAbsolute)) {
      absoluteNext = true;
    } else if (isFlag(c, kFractionalData)) {
      int32_t bits;
      if (decodePeNumber(stream, base, fractionalBits, bits))
        fractionalBits = static_cast<int16_t>(bits);
    } else {
      stream.pushBack(c);
      int32_t dx, dy;
      // A pair cut off by the end of the file is not used; the loop then ends.
      if (!decodePeNumber(stream, base, fractionalBits, dx)) continue;
      if (!decodePeNumber(stream, base, fractionalBits, dy)) continue;
      double x, y;
      if (absoluteNext) {
        x = dx;
        y = dy;
        absoluteNext = false;
      } else if (exactPlotX() == s.plotX && exactPlotY() == s.plotY) {
        // Whole positions wrap in 32 bits as they always have.
        x = add32(s.plotX, dx);
        y = add32(s.plotY, dy);
      } else {
        x = exactPlotX() + dx;
        y = exactPlotY() + dy;
      }
      setPlotPosition(x, y);
      if (!output.pointReached(userToPlotter(kAxisX, x), userToPlotter(kAxisY, y), zoom))
        return 0;
      s.penDown = true;
    }
  }
  if (!isFlag(lastItem, kPenUp)) s.penDown = savedPenDown;
  return 1;
}

}  // namespace kestrova
