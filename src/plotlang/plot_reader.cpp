#include "plotlang/plot_reader.h"

#include <charconv>
#include <cmath>

namespace kestrova {

namespace {

constexpr int kEtx = 3;
constexpr int kLf = 10;
constexpr int kCr = 13;

// Bytes skipped before the first letter of a mnemonic.
inline bool skippedBeforeMnemonic(int c) {
  return c == kLf || c == kCr || c == ' ' || c == kEtx || c == ',' || c == ';';
}
// Bytes skipped before the second letter (comma and ETX are not).
inline bool skippedBeforeSecondLetter(int c) {
  return c == kLf || c == kCr || c == ' ' || c == ';';
}
// Bytes skipped before a number.
inline bool skippedBeforeNumber(int c) {
  return c == kLf || c == kCr || c == ',' || c == ' ' || c == ';';
}

inline void append(Mnemonic& m, int& length, int c) {
  if (c == PlotStream::kEndOfFile) c = 0xFF;
  if (c == 0) return;  // a NUL byte adds nothing
  m.text[length++] = static_cast<char>(c);
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a float holds exactly.
constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

Mnemonic readCommandMnemonic(PlotStream& stream, Dialect dialect) {
  Mnemonic m;
  int length = 0;
  int c;
  do {
    c = stream.readByte();
  } while (skippedBeforeMnemonic(c));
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
    } while (skippedBeforeSecondLetter(c));
    append(m, length, c);
  }
  for (char& ch : m.text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return m;
}

float readNumber(PlotStream& stream, Dialect dialect) {
  char text[kNumberTextSize + 1];
  std::size_t length = 0;
  int c;
  do {
    c = stream.readByte();
  } while (skippedBeforeNumber(c));
  while (isNumberStart(c)) {
    // Characters beyond the text's size are read and dropped: the value is
    // that of the first 27 characters of the run.
    if (length < kNumberTextSize) text[length++] = static_cast<char>(c);
    do {
      c = stream.readByte();  // a line break inside a number is ignored
    } while (c == kCr || c == kLf);
  }
  if (c != parameterSeparator(dialect)) stream.pushBack(c);
  return convertNumberText(text, length);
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
  float value = 0.0f;
  std::from_chars(clean, clean + n, value, std::chars_format::fixed);
  return value;
}

float convertNumberText(const char* text, std::size_t length) {
  if (length > kNumberTextSize) length = kNumberTextSize;
  std::size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0, fractionDigits = 0;
  while (i < length && isDigit(text[i])) {
    mantissa = mantissa * 10 + static_cast<unsigned>(text[i++] - '0');
    ++digits;
  }
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && isDigit(text[i])) {
      mantissa = mantissa * 10 + static_cast<unsigned>(text[i++] - '0');
      ++digits;
      ++fractionDigits;
    }
  }
  if (digits == 0) return 0.0f;
  if (digits > 18) return convertNumberTextGeneral(text, length);
  float value;
  if (fractionDigits == 0) {
    // A 64-bit integer converts to the nearest float in one rounding.
    value = static_cast<float>(static_cast<int64_t>(mantissa));
  } else if (mantissa <= (uint64_t{1} << 24) && fractionDigits <= 10) {
    // Both operands are exact floats, so the one rounding of the quotient is the
    // correctly rounded value of the decimal text.
    value = static_cast<float>(mantissa) / kPowersOfTen[fractionDigits];
  } else {
    return convertNumberTextGeneral(text, length);
  }
  return negative ? -value : value;
}

int32_t truncToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int readPeCharacter(PlotStream& stream) {
  int c = stream.readByte();
  // A bare LF is the line break of plot files written on Unix (gnuplot breaks
  // its PE lines so); taken as a digit it would throw every later point off.
  if (c == kLf) c = stream.readByte();
  if (c != kCr) return c;
  int next = stream.readByte();
  if (next == kLf) return stream.readByte();
  stream.pushBack(next);
  return kCr;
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

LabelResult readLabelText(PlotStream& stream, uint8_t terminator, char* text,
                          std::size_t capacity, std::size_t* length) {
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
