/*
 * Steps over a mnemonic nobody knows, leaving the stream where the next one can be read, and words
 * a summary of the skips. The counts and the first offender live in the caller's UnknownCommands,
 * which the skip fills in and the summary reads. The caller must raise `commands` before each
 * skip, because the share of unknown ones is tested against it.
 */
#include "plotlang/unknown_commands.h"

#include <cstdio>

#include "plotlang/dialect_table.h"

namespace kestrova {

namespace {

bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the mnemonic just read began: the reader skips line breaks, blanks
// and semicolons between its two bytes. `fallback` where the stream cannot seek.
int64_t mnemonicStart(PlotStream& stream, const Mnemonic& m, int64_t fallback) {
  // The scan moves the stream, so this position is put back afterwards. For "X;0" ending at 3 it
  // starts at 1, passes the semicolon and stops at 0.
  const int64_t end = stream.tell();
  if (m.text[1] == 0) return end - 1;
  int64_t at = end - 2;
  for (; at > 0 && at > end - 4096; --at) {
    if (stream.seek(at) != 1) return fallback;
    const int c = stream.readByte();
    if (c != '\n' && c != '\r' && c != ' ' && c != ';') break;
  }
  stream.seek(end);
  return at < 0 ? 0 : at;
}

}  // namespace

bool skipUnknownCommand(PlotStream& stream, Dialect dialect, const Mnemonic& m, int64_t at,
                        UnknownCommands& u) {
  // Exactly half still passes: a second unknown among 4 commands gives 4 > 4, a third among 5
  // gives 6 > 5 and stops.
  if (static_cast<int64_t>(u.skipped + 1) * 2 > u.commands) return false;
  if (u.skipped == 0) {
    u.first[0] = m.text[0];
    u.first[1] = isLetter(static_cast<uint8_t>(m.text[0])) ? m.text[1] : 0;
    // 0xFF may be a real byte or the end of the file; only at the end is `at` taken.
    u.firstAt = m.text[1] == static_cast<char>(0xFF) && stream.endOfFile()
                    ? at
                    : mnemonicStart(stream, m, at);
  }
  ++u.skipped;
  const auto first = static_cast<uint8_t>(m.text[0]);
  const auto second = static_cast<uint8_t>(m.text[1]);
  if (!isLetter(first)) {
    // A byte that starts no command: the next one may.
    if (second != 0 && !(second == 0xFF && stream.endOfFile())) stream.pushBack(second);
    return true;
  }
  if (dialect == kDmpl) {
    skipNumericParameters(stream, dialect);
    return true;
  }
  const int terminator = commandTerminator(dialect);
  for (;;) {
    const int c = stream.readByte();
    if (c == PlotStream::kEndOfFile || c == terminator) break;
    // Pushed back so that the next command keeps its first byte.
    if (isLetter(c) || c == 27) {
      stream.pushBack(c);
      break;
    }
  }
  return true;
}

std::string unknownCommandsSummary(const UnknownCommands& u) {
  if (u.skipped == 0) return "";
  std::string name;
  for (int i = 0; i < 2 && u.first[i] != 0; ++i) {
    const auto c = static_cast<uint8_t>(u.first[i]);
    if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      name += hex;
    } else {
      name += static_cast<char>(c);
    }
  }
  return std::to_string(u.skipped) + (u.skipped == 1 ? " unknown command" : " unknown commands") +
         " skipped; first: " + name + " at byte " + std::to_string(u.firstAt < 0 ? 0 : u.firstAt);
}

}  // namespace kestrova
