// Commands that no dialect table and no extended reading knows. A plotter
// ignores such a command and goes on; so do both interpreters (beyond the
// strict vocabulary): each is skipped with its parameters and counted, the
// first is kept to be named, and a run stops only where the file does not
// look like plot language at all.
#pragma once

#include <cstdint>
#include <string>

#include "plotlang/plot_reader.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

struct UnknownCommands {
  int32_t commands = 0;  // every command read, unknown or not (the caller counts)
  int32_t skipped = 0;   // unknown commands skipped
  char first[3] = {0, 0, 0};  // the first of them
  int64_t firstAt = -1;       // its byte offset in the file
};

// The unknown mnemonic `m`, read from about byte `at` (its place is found
// exactly for the first, where the stream can seek), counted in `u` (after the
// caller's count of it as a command) and skipped: one that begins with a
// letter with its parameters up to the command terminator (consumed) or the
// next letter or ESC (left to be read); one that does not (a stray byte, the
// ':' of "PD:") by its first byte alone, its second byte going back to start
// the next mnemonic. False, nothing skipped, when the file does not look like
// plot language: more than half of the commands read so far unknown, which
// includes a file whose first command is unknown. In DM/PL the parameters are
// skipped as numbers.
bool skipUnknownCommand(PlotStream& stream, Dialect dialect, const Mnemonic& m, int64_t at,
                        UnknownCommands& u);

// "1 unknown command skipped; first: X0 at byte 3043" (the mnemonic's
// control bytes as \xNN), or "" when none was skipped.
std::string unknownCommandsSummary(const UnknownCommands& u);

}  // namespace kestrova
