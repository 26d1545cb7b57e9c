#include "plotlang/plot_wrappers.h"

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

// Reads a PCL value (sign, digits, point) and the byte after it, which is returned.
int readValue(PlotStream& stream, int64_t& value) {
  value = 0;
  bool negative = false, fraction = false;
  int c = stream.readByte();
  while (isValueByte(c)) {
    if (c == '-') negative = true;
    if (c == '.') fraction = true;
    if (c >= '0' && c <= '9' && !fraction && value < 100000000) value = value * 10 + (c - '0');
    c = stream.readByte();
  }
  if (negative) value = -value;
  return c;
}

void skipBytes(PlotStream& stream, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (stream.readByte() == PlotStream::kEndOfFile) return;
}

// The rest of a parameterised sequence after ESC and its group character
// (& * ( )): an optional lower-case parameter group letter, then values each
// ended by a letter, lower case while more follow, upper case at the end. A
// value ended by W (or w) counts the data bytes that follow it.
void skipParameterised(PlotStream& stream) {
  int c = stream.readByte();
  if (!isLower(c)) stream.pushBack(c);
  for (int values = 0; values < 1000; ++values) {
    int64_t value;
    c = readValue(stream, value);
    if (c == 'W' || c == 'w') {
      if (value > 0) skipBytes(stream, value);
      if (c == 'W') return;
      continue;
    }
    if (isLower(c)) continue;
    // An upper-case letter (or '@') ends the sequence; anything else was not ours.
    if (!(isUpper(c) || c == '@')) stream.pushBack(c);
    return;
  }
}

// ESC% value letter: B enters HP-GL/2, A leaves it, X with -12345 exits to PJL.
int readPercentSequence(PlotStream& stream) {
  int64_t value;
  int c = readValue(stream, value);
  if (!(isUpper(c) || isLower(c))) {
    stream.pushBack(c);
    return 0;
  }
  return c;
}

WrapperSequence skipSequenceAfter(PlotStream& stream, int second, bool& enteredHpgl2) {
  enteredHpgl2 = false;
  switch (second) {
    case 'E':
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
      skipParameterised(stream);
      return kWrapperSkipped;
    default:
      return kNotAWrapper;
  }
}

}  // namespace

WrapperSequence skipWrapperSequence(PlotStream& stream, int second) {
  bool entered;
  WrapperSequence kind = skipSequenceAfter(stream, second, entered);
  if (kind != kWrapperPclPart) return kind;
  // PCL content: text, PCL sequences with their data, up to ESC%#B.
  for (;;) {
    int c = stream.readByte();
    if (c == PlotStream::kEndOfFile) return kWrapperPclPart;
    if (c != kEscape) continue;
    int next = stream.readByte();
    if (next == PlotStream::kEndOfFile) return kWrapperPclPart;
    skipSequenceAfter(stream, next, entered);
    if (entered) return kWrapperPclPart;
  }
}

void skipPjlLine(PlotStream& stream) {
  skipPast(stream, '\n');
}

bool skipBeyondTheTables(PlotStream& stream, Dialect dialect, const Mnemonic& m,
                         uint8_t labelTerminator) {
  if (dialect != kHpgl || strictVocabulary()) return false;
  if (static_cast<uint8_t>(m.text[0]) == kEscape) {
    return m.text[1] != '.' &&
           skipWrapperSequence(stream, static_cast<uint8_t>(m.text[1])) != kNotAWrapper;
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
