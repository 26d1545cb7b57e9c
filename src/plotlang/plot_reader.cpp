#include "plotlang/plot_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace kestrova {

namespace {

constexpr int kLf = 10;
constexpr int kCr = 13;

// Byte classes, indexed by byte + 1 so that the end-of-file code has a place.
enum : uint8_t {
  kSkipBeforeMnemonic = 1,  // LF, CR, space, ETX, comma, semicolon
  kSkipBeforeSecond = 2,    // LF, CR, space, semicolon
  kSkipBeforeNumber = 4,    // LF, CR, comma, space, semicolon
};
struct ByteClasses {
  uint8_t of[257] = {};
  constexpr ByteClasses() {
    const int mnemonic[] = {kLf, kCr, ' ', 3, ',', ';'};
    const int second[] = {kLf, kCr, ' ', ';'};
    const int number[] = {kLf, kCr, ',', ' ', ';'};
    for (int c : mnemonic) of[c + 1] |= kSkipBeforeMnemonic;
    for (int c : second) of[c + 1] |= kSkipBeforeSecond;
    for (int c : number) of[c + 1] |= kSkipBeforeNumber;
  }
};
constexpr ByteClasses kClasses;

inline bool is(int c, uint8_t cls) {
  return (kClasses.of[c + 1] & cls) != 0;
}

inline void append(Mnemonic& m, int& length, int c) {
  if (c == PlotStream::kEndOfFile) c = 0xFF;
  if (c == 0) return;  // a NUL byte adds nothing
  m.text[length++] = static_cast<char>(c);
}

inline bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// The value of plain number text (a sign, digits, a point and digits, at
// most 18 digits in all): `mantissa` its digits, `fractionDigits` of them
// after the point. Where the short conversion cannot be exact, the text
// itself goes the general way.
inline float plainValue(uint64_t mantissa, int fractionDigits, bool negative, const char* text,
                 std::size_t length) {
  float v;
  if (fractionDigits == 0) {
    // A 64-bit integer converts to the nearest float in one rounding.
    v = static_cast<float>(static_cast<int64_t>(mantissa));
  } else if (mantissa <= (uint64_t{1} << 24) && fractionDigits <= 10) {
    // Both operands are exact floats, so the one rounding of the quotient is
    // the correctly rounded value of the decimal text.
    v = static_cast<float>(mantissa) / plain_number::kFloatPowersOfTen[fractionDigits];
  } else {
    return convertNumberTextGeneral(text, length);
  }
  return negative ? -v : v;
}

// Follows number text character by character: the optional sign, digits, a
// point and digits, stopping for good at the first character out of that form.
// Plain text of up to 18 digits converts without a second look at the text.
struct NumberAccumulator {
  uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  bool negative = false;
  bool inFraction = false;
  bool stopped = false;
  bool started = false;
  bool exponent = false;

  void add(int c) {
    if (stopped) return;
    if (c == 'e' || c == 'E') {
      // Only the reader's own exponent form comes here: "e", a sign, digits.
      exponent = digits > 0;
      stopped = true;
      return;
    }
    if (isDigit(c)) {
      mantissa =
          mantissa * 10 + static_cast<unsigned>(c - '0');  // wraps past 18 digits: unused then
      ++digits;
      fractionDigits += inFraction;
    } else if (c == '.' && !inFraction) {
      inFraction = true;
    } else if ((c == '+' || c == '-') && !started) {
      negative = c == '-';
    } else {
      stopped = true;
    }
    started = true;
  }

  float value(const char* text, std::size_t length) const {
    if (digits == 0) return 0.0f;
    if (digits > 18 || exponent) return convertNumberTextGeneral(text, length);
    return plainValue(mantissa, fractionDigits, negative, text, length);
  }
};

}  // namespace

inline char foldCase(int c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

namespace {
Mnemonic readCommandMnemonicByBytes(PlotStream& stream, Dialect dialect);
float readNumberByBytes(PlotStream& stream, Dialect dialect);
}  // namespace

Mnemonic readCommandMnemonic(PlotStream& stream, Dialect dialect) {
  Mnemonic m;
  // Most mnemonics stand whole in the buffer: take them there. Anything else
  // (a NUL, a break between the letters, the buffer's end) goes the long way.
  const uint8_t* p = stream.bytesInHand();
  const uint8_t* const end = stream.endOfBytesInHand();
  while (p != end && is(*p, kSkipBeforeMnemonic)) ++p;
  stream.takeBytesUpTo(p);
  if (p != end && *p != 0) {
    int first = *p;
    bool second = dialect == kDmpl ? first == 'E' || first == 'C' : !isNumberStart(first);
    if (!second) {
      m.text[0] = foldCase(first);
      stream.takeBytesUpTo(p + 1);
      return m;
    }
    if (p + 1 != end && p[1] != 0 && !is(p[1], kSkipBeforeSecond)) {
      m.text[0] = foldCase(first);
      m.text[1] = foldCase(p[1]);
      stream.takeBytesUpTo(p + 2);
      return m;
    }
  }
  return readCommandMnemonicByBytes(stream, dialect);
}

namespace {

// The long way of readCommandMnemonic, a byte at a time through the stream.
[[gnu::noinline]] Mnemonic readCommandMnemonicByBytes(PlotStream& stream, Dialect dialect) {
  Mnemonic m;
  int length = 0;
  int c;
  do {
    c = stream.readByte();
  } while (is(c, kSkipBeforeMnemonic));
  append(m, length, c);

  bool second;
  if (dialect == kDmpl) {
    // Decided on the byte as read, before case folding: "e" is a mnemonic of its own.
    second = c == 'E' || c == 'C';
  } else {
    second = !isNumberStart(static_cast<unsigned char>(m.text[0]));
  }
  if (second) {
    do {
      c = stream.readByte();
    } while (is(c, kSkipBeforeSecond));
    append(m, length, c);
  }
  for (char& ch : m.text) ch = foldCase(static_cast<unsigned char>(ch));
  return m;
}

}  // namespace

float readNumber(PlotStream& stream, Dialect dialect) {
  // The common case, a plain number standing whole in the buffer and ended by
  // a byte that cannot continue it, is converted in one pass; everything else
  // (and every number that meets the buffer's end) takes the general route
  // below, which gives the same value.
  const uint8_t* p = stream.bytesInHand();
  const uint8_t* const end = stream.endOfBytesInHand();
  while (p != end && is(*p, kSkipBeforeNumber)) ++p;
  stream.takeBytesUpTo(p);
  {
    const uint8_t* q = p;
    bool negative = false;
    if (q != end && (*q == '-' || *q == '+')) negative = *q++ == '-';
    uint64_t mantissa = 0;
    const uint8_t* digitsFrom = q;
    while (q != end && isDigit(*q)) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
    long digits = q - digitsFrom, fractionDigits = 0;
    if (q != end && *q == '.') {
      const uint8_t* fractionFrom = ++q;
      while (q != end && isDigit(*q)) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
      fractionDigits = q - fractionFrom;
      digits += fractionDigits;
    }
    // A sign ends the number (it starts the next one); a second point, a line
    // break or an exponent goes the general way.
    if (q != end && digits > 0 && digits <= 18 && plain_number::kEnds.of[*q]) {
      // plainValue, written out: as a call it cost this path a tenth of its speed.
      float v;
      if (fractionDigits == 0) {
        v = static_cast<float>(static_cast<int64_t>(mantissa));
        if (negative) v = -v;
      } else if (mantissa <= (uint64_t{1} << 24) && fractionDigits <= 10) {
        v = static_cast<float>(mantissa) / plain_number::kFloatPowersOfTen[fractionDigits];
        if (negative) v = -v;
      } else {
        v = convertNumberTextGeneral(reinterpret_cast<const char*>(p), q - p);
      }
      if (*q == parameterSeparator(dialect)) ++q;
      stream.takeBytesUpTo(q);
      return v;
    }
  }
  return readNumberByBytes(stream, dialect);
}

namespace {

// The general route of readNumber, a byte at a time through the stream.
[[gnu::noinline]] float readNumberByBytes(PlotStream& stream, Dialect dialect) {
  int c;
  do {
    c = stream.readByte();
  } while (is(c, kSkipBeforeNumber));
  char text[kNumberTextSize + 1];
  std::size_t length = 0;
  NumberAccumulator number;
  // Characters beyond the text's size are read and dropped: the value is that
  // of the first 27 characters of the run. A line break inside a number is
  // ignored.
  auto take = [&](int ch) {
    if (length < kNumberTextSize) {
      text[length++] = static_cast<char>(ch);
      number.add(ch);
    }
  };
  if (isNumberStart(c)) {
    take(c);
    for (;;) {
      // The run is scanned in the stream's buffer with pointers of our own; a
      // byte at a time through the stream only where the buffer runs out.
      const uint8_t* p = stream.bytesInHand();
      const uint8_t* const end = stream.endOfBytesInHand();
      while (p != end && (isDigit(*p) || *p == '.' || *p == kCr || *p == kLf)) {
        if (*p != kCr && *p != kLf) take(*p);
        ++p;
      }
      stream.takeBytesUpTo(p);
      c = stream.readByte();
      if (c == kCr || c == kLf) continue;
      if (isDigit(c) || c == '.') {
        take(c);
        continue;
      }
      if ((c == 'e' || c == 'E') && number.digits > 0 && !strictVocabulary()) {
        // An exponent: "e" or "E", an optional sign, digits. Anything else
        // after the letter leaves it (and what followed) for the next command.
        int d = stream.readByte();
        int sign = 0;
        if (d == '+' || d == '-') {
          sign = d;
          d = stream.readByte();
        }
        if (isDigit(d)) {
          take('e');
          if (sign != 0) take(sign);
          while (isDigit(d)) {
            take(d);
            d = stream.readByte();
          }
          c = d;
        } else {
          stream.pushBack(d);
          if (sign != 0) stream.pushBack(sign);
        }
      }
      break;
    }
  }
  if (c != parameterSeparator(dialect)) stream.pushBack(c);
  return number.value(text, length);
}

}  // namespace

bool parameterFollows(PlotStream& stream, Dialect dialect) {
  const int terminator = commandTerminator(dialect);
  const int separator = parameterSeparator(dialect);
  int c;
  do {
    c = stream.readByte();
  } while (c == kCr || c == kLf || (c == ' ' && terminator != ' ') ||
           (c == separator && separator != terminator));
  stream.pushBack(c);
  return isNumberStart(c);
}

int skipNumericParameters(PlotStream& stream, Dialect dialect) {
  int count = 0;
  for (;;) {
    int c;
    do {
      c = stream.readByte();
    } while (c == kCr || c == kLf || c == ' ' || c == ',');
    if (c == commandTerminator(dialect) && dialect != kDmpl) return count;
    stream.pushBack(c);
    if (!isNumberStart(c)) return count;
    readNumber(stream, dialect);
    ++count;
  }
}

float convertNumberTextGeneral(const char* text, std::size_t length) {
  if (length > kNumberTextSize) length = kNumberTextSize;
  // Rebuild the part of the text that has the number's form, then convert it
  // with correct rounding straight to float.
  char clean[kNumberTextSize + 4];
  std::size_t n = 0, i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (negative) clean[n++] = '-';
  std::size_t digitsStart = n;
  while (i < length && isDigit(text[i]) && n < sizeof clean - 3) clean[n++] = text[i++];
  bool anyDigits = n > digitsStart;
  if (!anyDigits) clean[n++] = '0';
  if (i < length && text[i] == '.') {
    ++i;
    std::size_t pointAt = n;
    clean[n++] = '.';
    while (i < length && isDigit(text[i]) && n < sizeof clean - 1) clean[n++] = text[i++];
    if (n == pointAt + 1) {
      --n;  // a point with no digits after it
    } else {
      anyDigits = true;
    }
  }
  if (!anyDigits) return 0.0f;
  // An exponent: "e", an optional sign and at least one digit.
  int exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool minus = false;
    if (j < length && (text[j] == '+' || text[j] == '-')) minus = text[j++] == '-';
    if (j < length && isDigit(text[j])) {
      while (j < length && isDigit(text[j])) {
        if (exponent < 10000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (minus) exponent = -exponent;
    }
  }
  float value = 0.0f;
  if (exponent == 0) {
    std::from_chars(clean, clean + n, value, std::chars_format::fixed);
    return value;
  }
  char withExponent[sizeof clean + 8];
  std::memcpy(withExponent, clean, n);
  std::size_t m = n;
  withExponent[m++] = 'e';
  char* e = std::to_chars(withExponent + m, withExponent + sizeof withExponent, exponent).ptr;
  const auto r = std::from_chars(withExponent, e, value, std::chars_format::scientific);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a float: the largest float for a large exponent, zero for a small one.
    value = exponent > 0 ? std::numeric_limits<float>::max() : 0.0f;
    if (negative) value = -value;
  }
  return value;
}

float plain_number::fractionValue(uint64_t mantissa, int fractionDigits, bool negative,
                                  const uint8_t* text, const uint8_t* textEnd) {
  return plainValue(mantissa, fractionDigits, negative, reinterpret_cast<const char*>(text),
                    static_cast<std::size_t>(textEnd - text));
}

float convertNumberText(const char* text, std::size_t length) {
  if (length > kNumberTextSize) length = kNumberTextSize;
  NumberAccumulator number;
  for (std::size_t i = 0; i < length; ++i) number.add(static_cast<unsigned char>(text[i]));
  return number.value(text, length);
}

int32_t truncToInt32OutOfRange(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  // Held to -INT32_MAX, not INT32_MIN: a saturated number is negated and
  // taken apart as a magnitude (LT-3e9), which INT32_MIN cannot be.
  if (value <= -2147483647.0) return -INT32_MAX;
  return static_cast<int32_t>(value);
}

int readPeLineBreak(PlotStream& stream, int c) {
  // Line breaks inside PE data are skipped whole, whatever their form (CR LF,
  // a bare LF of files written on Unix, a bare CR, or several in a row): taken
  // as digits they would throw every later point off.
  while (c == kCr || c == kLf) c = stream.readByte();
  return c;
}

bool peekForTerminator(PlotStream& stream, Dialect dialect) {
  int c = stream.readByte();
  if (c == commandTerminator(dialect)) return true;
  stream.pushBack(c);
  return false;
}

void skipPast(PlotStream& stream, int stop) {
  int c;
  do {
    c = stream.readByte();
  } while (c != stop && c != PlotStream::kEndOfFile);
}

LabelResult readLabelText(PlotStream& stream, uint8_t terminator, char* text, std::size_t capacity,
                          std::size_t* length) {
  std::size_t n = 0;
  LabelResult result;
  for (;;) {
    int c = stream.readByte();
    if (c == PlotStream::kEndOfFile) {
      result = kLabelEndOfFile;
      break;
    }
    if (c == terminator) {
      result = kLabelComplete;
      break;
    }
    if (n == capacity) {
      result = kLabelTooLong;
      break;
    }
    text[n++] = static_cast<char>(c);
  }
  text[n] = '\0';
  if (length != nullptr) *length = n;
  return result;
}

}  // namespace kestrova
