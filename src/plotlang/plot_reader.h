// The plot file reader: turns the bytes of a plot stream into command
// mnemonics, numbers and single characters, the same way for both interpreters,
// the plot writers and the polyline-encoded decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plotlang/dialect_table.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

// A command mnemonic: one or two characters, upper case, NUL-terminated; the
// unused bytes are always NUL. A first byte of 0xFF stands for the end of the file.
struct Mnemonic {
  char text[3] = {0, 0, 0};
};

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
// values beyond the range give its nearest end. Inline for the usual value
// inside the range: every point of every plot passes through here.
int32_t truncToInt32OutOfRange(double value);
inline int32_t truncToInt32(double value) {
  // NaN fails both comparisons and goes the long way too.
  if (value > -2147483648.0 && value < 2147483647.0) return static_cast<int32_t>(value);
  return truncToInt32OutOfRange(value);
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

}  // namespace kestrova
