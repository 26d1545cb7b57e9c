// The plot file reader: turns the bytes of a plot stream into command
// mnemonics, numbers and single characters, the same way for both interpreters,
// the plot writers and the polyline-encoded decoder.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plotlang/dialect_table.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

// Mnemonic, the command mnemonic that readCommandMnemonic returns, stands in
// dialect_table.h beside the tables it is matched against.

// At most this many characters of one run of number characters make its text;
// the rest of a longer run is read and dropped.
constexpr std::size_t kNumberTextSize = 27;

// True for the digits, plus, minus and the decimal point (never for bytes >= 128
// or kEndOfFile).
inline bool isNumberStart(int c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Reads one mnemonic; always consumes at least one byte.
Mnemonic readCommandMnemonic(PlotStream& stream, Dialect dialect);

// For an interpreter's loop, before it reads a mnemonic: true when the next
// byte is at hand in the buffer and starts a number (the next command is a
// coordinate pair), which stays unread - what readCommandMnemonic and pushing
// its one character back would do, the short way. False (nothing read)
// otherwise; the caller then reads the mnemonic.
inline bool coordinatesFollow(PlotStream& stream) {
  const uint8_t* p = stream.bytesInHand();
  return p != stream.endOfBytesInHand() && isNumberStart(*p);
}

// The next command for an interpreter's loop: true when it is a coordinate
// pair, whose first byte stays unread; otherwise false with the mnemonic read
// into `m`.
inline bool readPairOrMnemonic(PlotStream& stream, Dialect dialect, Mnemonic& m) {
  if (coordinatesFollow(stream)) return true;
  // The usual command of HPGL and SPGL, two letters straight after the
  // terminator of the last, a line break or both, or with nothing before
  // them, taken here as readCommandMnemonic takes them.
  const uint8_t* p = stream.bytesInHand();
  if (stream.endOfBytesInHand() - p >= 5 && dialect != kDmpl) {
    if (*p == ';') ++p;
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    const unsigned first = p[0] | 0x20u, second = p[1] | 0x20u;
    if (first - 'a' < 26 && second - 'a' < 26) {
      m.text[0] = static_cast<char>(first - 0x20);
      m.text[1] = static_cast<char>(second - 0x20);
      m.text[2] = 0;
      stream.takeBytesUpTo(p + 2);
      return false;
    }
  }
  m = readCommandMnemonic(stream, dialect);
  if (!isNumberStart(static_cast<uint8_t>(m.text[0]))) return false;
  stream.pushBack(static_cast<uint8_t>(m.text[0]));
  return true;
}

// Reads one number and rounds it to a float; a missing number reads as 0. A
// separator of the dialect right after the number is consumed, anything else
// is pushed back. A sign after the first character ends the number and starts
// the next one ("10-20" is 10, then -20); line breaks inside it are ignored;
// unless the vocabulary is strict, an exponent ("e" or "E", an optional sign,
// digits) belongs to it ("4.5e-09").
float readNumber(PlotStream& stream, Dialect dialect);

// Reads two numbers, exactly as two calls of readNumber would: the
// interpreters' coordinate pairs. Inline for the usual pair of plain numbers
// standing whole in the buffer.
inline void readNumberPair(PlotStream& stream, Dialect dialect, float& x, float& y);

// Whether another numeric parameter follows: skips line breaks, blanks (where
// the blank is not the command terminator) and separators, and answers true
// when the next byte is a number start. The byte that answered stays unread.
// For the optional parameters that plotters take only when a number follows
// ("LT2 1.5;", "LT ESC%1A", "TL 1;").
bool parameterFollows(PlotStream& stream, Dialect dialect);

// Reads and drops the numbers that follow (blanks, commas and line breaks
// between them), and in HPGL and SPGL the command terminator after them; stops
// at anything else, which stays unread. The number of numbers skipped.
int skipNumericParameters(PlotStream& stream, Dialect dialect);

// Converts number text (sign, digits, point, digits, an optional exponent;
// stops at the first character out of that form; no digits gives 0) to the
// nearest float; beyond a float's range the largest float of the sign. Only
// the first kNumberTextSize characters count.
float convertNumberText(const char* text, std::size_t length);
// The same conversion by the general (slow) route only; convertNumberText must
// give bit-identical results. For tests.
float convertNumberTextGeneral(const char* text, std::size_t length);

// Truncates a number toward zero to a signed 32-bit integer; NaN gives 0 and
// values beyond the range give its nearest end, which is -INT32_MAX at the
// low side, so that a saturated value can always be negated. Inline for the usual value
// inside the range: every point of every plot passes through here.
int32_t truncToInt32OutOfRange(double value);
inline int32_t truncToInt32(double value) {
  // NaN fails both comparisons and goes the long way too.
  if (value > -2147483648.0 && value < 2147483647.0) return static_cast<int32_t>(value);
  return truncToInt32OutOfRange(value);
}
// truncToInt32(std::round(value)), halves away from zero, without the
// library's call where the value is well inside the range (a figure's
// point, a stroke's end: every one of them).
inline int32_t roundToInt32(double value) {
  if (value > -2147483647.0 && value < 2147483646.0) {
    const int32_t whole = static_cast<int32_t>(value);  // towards zero
    const double part = value - whole;                   // exact
    return whole + (part >= 0.5) - (part <= -0.5);
  }
  return truncToInt32(std::round(value));
}

// Reads one byte for the polyline-encoded decoder, dropping every line break
// byte (CR or LF) in its way.
int readPeLineBreak(PlotStream& stream, int c);  // the rest of it, after a CR or LF
inline int readPeCharacter(PlotStream& stream) {
  int c = stream.readByte();
  if (c != '\r' && c != '\n') return c;
  return readPeLineBreak(stream, c);
}

// Reads a byte: true (byte consumed) if it is the dialect's command terminator,
// otherwise the byte is pushed back and the answer is false.
bool peekForTerminator(PlotStream& stream, Dialect dialect);

// Skips bytes up to and including `stop`, or to the end of the file.
void skipPast(PlotStream& stream, int stop);

// Result of reading label text.
enum LabelResult {
  kLabelComplete = 1,   // terminator found (and consumed)
  kLabelTooLong = 2,    // `capacity` bytes of text and one more byte without a terminator
  kLabelEndOfFile = 3,  // the file ended first
};
// Reads label text up to the label terminator into `text` (at most `capacity`
// bytes and a NUL, so the buffer holds capacity + 1). `length` (if given)
// receives the number of text bytes, which may include NUL bytes.
LabelResult readLabelText(PlotStream& stream, uint8_t terminator, char* text, std::size_t capacity,
                          std::size_t* length = nullptr);

// How the plain numbers of a pair are read in the buffer, eight bytes at a
// time, with no branch per byte.
namespace plain_number {

// Bytes that cannot continue a plain number: all but the digits, the point,
// the line breaks and the exponent letters.
struct Ends {
  bool of[256] = {};
  constexpr Ends() {
    for (int c = 0; c < 256; ++c) of[c] = true;
    for (int c = '0'; c <= '9'; ++c) of[c] = false;
    of[int{'.'}] = of[int{'\r'}] = of[int{'\n'}] = of[int{'e'}] = of[int{'E'}] = false;
  }
};
inline constexpr Ends kEnds;

inline uint64_t loadEight(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The run of digits at the start of eight bytes: its length (0..7) and its
// value; false when all eight are digits. The bytes after the run play no
// part in the result.
[[gnu::always_inline]] inline bool digitRun(const uint8_t* p, int& length, uint64_t& value) {
  const uint64_t v = loadEight(p);
  const uint64_t digits = v - 0x3030303030303030u;
  // The high bit of each byte that is not a digit. A byte below '0' borrows
  // from the next and one above 0xB9 carries into it, but only bytes after
  // the first non-digit are disturbed, and those play no part.
  const uint64_t notDigit = ((v + 0x4646464646464646u) | digits) & 0x8080808080808080u;
  if (notDigit == 0) return false;
  const int bit = __builtin_ctzll(notDigit);  // 8 * length + 7
  length = bit >> 3;
  if (length == 0) {
    value = 0;
    return true;
  }
  // The run moved to the low end of an eight-digit number with leading
  // zeros, then joined in pairs, fours and the eight.
  uint64_t d = digits << (71 - bit);
  d = (d * 2561) >> 8 & 0x00FF00FF00FF00FFu;
  d = (d * 6553601) >> 16 & 0x0000FFFF0000FFFFu;
  value = static_cast<uint32_t>((d * 42949672960001u) >> 32);
  return true;
}

// A plain number with fraction digits that the short conversion cannot take.
float fractionValue(uint64_t mantissa, int fractionDigits, bool negative, const uint8_t* text,
                    const uint8_t* textEnd);

inline constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
// Powers of ten that a float holds exactly.
inline constexpr float kFloatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                              1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The number at `p` if it is plain: an optional sign, up to seven digits, and
// a point with up to seven digits, at least one digit in all, ended by a byte
// that cannot continue it. Its value is readNumber's. The end of its text, or
// null when it is not plain. At least 24 bytes must stand at `p`.
[[gnu::always_inline]] inline const uint8_t* scan(const uint8_t* p, float& value) {
  const uint8_t* q = p;
  bool negative = false;
  if (*q < '0') [[unlikely]] {
    // A sign or a point ('+' '-' and '.' all stand below '0'); anything else
    // is no plain number.
    if (*q == '-' || *q == '+') {
      negative = *q == '-';
      ++q;
    } else if (*q != '.') {
      return nullptr;
    }
  }
  int wholeDigits;
  uint64_t mantissa;
  if (!digitRun(q, wholeDigits, mantissa)) return nullptr;
  q += wholeDigits;
  if (*q != '.') [[likely]] {
    if (wholeDigits == 0 || !kEnds.of[*q]) return nullptr;
    const float v = static_cast<float>(static_cast<int64_t>(mantissa));
    value = negative ? -v : v;
    return q;
  }
  int fractionDigits;
  uint64_t fraction;
  if (!digitRun(++q, fractionDigits, fraction)) return nullptr;
  q += fractionDigits;
  if (wholeDigits + fractionDigits == 0 || !kEnds.of[*q]) return nullptr;
  mantissa = mantissa * kPowersOfTen[fractionDigits] + fraction;
  if (mantissa > (uint64_t{1} << 24)) [[unlikely]] {
    value = fractionValue(mantissa, fractionDigits, negative, p, q);
    return q;
  }
  // Both operands are exact floats, so the one rounding of the quotient is
  // the correctly rounded value of the decimal text. No fraction digits ("5.")
  // divides by one.
  const float v = static_cast<float>(mantissa) / kFloatPowersOfTen[fractionDigits];
  value = negative ? -v : v;
  return q;
}

#if defined(__SSE2__)
// The commonest pair of all, two whole numbers of one to seven digits with
// no sign ("4567,1234"), in one pass over sixteen bytes: both numbers' digits
// found at once and both converted side by side. Their floats are those of
// scan (whole numbers below 2^24 convert exactly either way). Where the next
// read begins (after the second number and the separator that ends it, if
// one does), or null when the pair is not of that form. At least 16 bytes
// must stand at `p`.
[[gnu::always_inline]] inline const uint8_t* scanWholePair(const uint8_t* p, uint8_t separator,
                                                           float& x, float& y) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // The digits moved to the sixteen lowest signed byte values, so that one
  // signed comparison finds them.
  const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m128i isDigit = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 10)));
  // A bit for every byte that is not a digit; those past the sixteen count as
  // not digits, so that every count below stops by the sixteenth byte.
  const unsigned notDigit = ~static_cast<unsigned>(_mm_movemask_epi8(isDigit));
  // The first number ends at the first byte that is not a digit, which must
  // be the separator (without one the second number would start at a byte
  // that is not a digit); the second ends at the next such byte, which must
  // not continue a plain number (the point, a line break, an exponent).
  // Both ends come straight from the mask, neither waiting for the other;
  // the bytes at them are looked at only where the lengths keep them inside
  // the sixteen.
  const int firstLength = __builtin_ctz(notDigit);
  const unsigned afterFirst = notDigit & (notDigit - 1);
  const int secondEnd = __builtin_ctz(afterFirst);
  const int second = firstLength + 1;
  const int secondLength = secondEnd - second;
  if (static_cast<unsigned>(firstLength - 1) > 6 || p[firstLength] != separator) return nullptr;
  if (static_cast<unsigned>(secondLength - 1) > 6) return nullptr;
  const uint8_t end = p[secondEnd];
  if (!kEnds.of[end]) return nullptr;
  // Each number's digit values moved to the low end of eight bytes, as in
  // digitRun (the bytes after a run may borrow, but they are shifted out).
  const uint64_t a = (loadEight(p) - 0x3030303030303030u) << (64 - 8 * firstLength);
  const uint64_t b = (loadEight(p + second) - 0x3030303030303030u) << (64 - 8 * secondLength);
  const __m128i digits = _mm_set_epi64x(static_cast<int64_t>(b), static_cast<int64_t>(a));
  const __m128i zero = _mm_setzero_si128();
  // Digits to pairs (the first digit of each pair is the more significant),
  // pairs to fours, fours to the eight-digit number.
  const __m128i tens = _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const __m128i whole = _mm_madd_epi16(
      _mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
  const __m128 floats = _mm_cvtepi32_ps(whole);
  x = _mm_cvtss_f32(floats);
  y = _mm_cvtss_f32(_mm_shuffle_ps(floats, floats, 1));
  // The end of the pair's text, and of its separator when one follows: by a
  // branch, not by arithmetic on the byte, so that in a run of pairs (where
  // a separator nearly always follows) the next pair need not wait for the
  // byte. The empty asm keeps the compiler from making it arithmetic again.
  const uint8_t* next = p + secondEnd;
  if (end == separator) {
#if defined(__GNUC__)
    asm("" : "+r"(next));
#endif
    ++next;
  }
  return next;
}
#endif

}  // namespace plain_number

[[gnu::always_inline]] inline void readNumberPair(PlotStream& stream, Dialect dialect, float& x, float& y) {
  const uint8_t* p = stream.bytesInHand();
  // Room for two plain numbers of the longest kind, each read eight bytes at
  // a time, and a separator after each.
  if (stream.endOfBytesInHand() - p >= 48) [[likely]] {
    const uint8_t separator = parameterSeparator(dialect);
#if defined(__SSE2__)
    if (const uint8_t* next = plain_number::scanWholePair(p, separator, x, y)) [[likely]] {
      stream.takeBytesUpTo(next);
      return;
    }
#endif
    const uint8_t* q = plain_number::scan(p, x);
    if (q != nullptr) [[likely]] {
      q += *q == separator;
      const uint8_t* r = plain_number::scan(q, y);
      if (r != nullptr) [[likely]] {
        stream.takeBytesUpTo(r + (*r == separator));
        return;
      }
      stream.takeBytesUpTo(q);
      y = readNumber(stream, dialect);
      return;
    }
  }
  x = readNumber(stream, dialect);
  y = readNumber(stream, dialect);
}

}  // namespace kestrova
