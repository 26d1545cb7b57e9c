// Output files that appear whole or not at all: everything is written into a
// temporary file in the target's own directory, which takes the target's name
// only after a complete run. Where the file system allows it the file has no
// name until then (O_TMPFILE), so not even kill -9 or a power cut leaves it
// behind; elsewhere it is created exclusively under a name nobody can predict,
// and an abort, an error or a signal (the break handler) removes it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace kestrova {

struct TempOutput {
  FILE* stream = nullptr;  // open for binary writing while the output is open
  std::string path;        // the named temporary file; "" while an unnamed one is open
  std::string target;      // the name it takes when committed ('\' of its directory made '/')
  int breakSlot = -1;      // its registration with the break handler
  bool unnamed = false;    // open as an unnamed file (O_TMPFILE)

  TempOutput() = default;
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;
  ~TempOutput();  // discards an output that was neither committed nor discarded
};

// Creates the temporary file beside `target` (unnamed, or a hidden name ending
// in ".T$$", so neither the file picker nor continuous plotting takes it for a
// plot) with
// permissions `mode` less the umask, opens `stream` on it and registers it with
// the break handler. False when it cannot be created (errno tells why).
bool openTempOutput(TempOutput& out, const std::string& target, mode_t mode = 0666);

// Finishes the output: flushes and syncs it, gives an unnamed file a hidden
// unique name, closes it and renames it onto the target, replacing an earlier
// file in one step. False when any write or any of
// these steps failed; the temporary file is then removed and the target is
// left as it was.
bool commitTempOutput(TempOutput& out);

// Closes and removes the temporary file; the target is not touched.
void discardTempOutput(TempOutput& out);

// False makes openTempOutput use the named temporary file everywhere (tests
// of the fallback); true, the start, uses unnamed files where they work.
void allowUnnamedTempOutput(bool allowed);

}  // namespace kestrova
