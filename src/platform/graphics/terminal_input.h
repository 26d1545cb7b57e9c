// What a terminal sends while the graphics are on it: keys as DOS key codes,
// xterm (SGR) mouse reports in cells, and the terminal's answers to the
// presenter's questions, decoded from the raw bytes read from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/textwin/screen_backend.h"

namespace kestrova {

struct TerminalInput {
  enum Kind { kNone, kKey, kMouse, kReply };
  Kind kind = kNone;
  int key = 0;  // kKey
  // kMouse: a press, a release, a movement or a wheel step over cell
  // (column, row), 0-based.
  enum Action { kPress, kRelease, kMotion, kWheel };
  Action action = kMotion;
  MouseButton button = MouseButton::kLeft;
  int column = 0, row = 0;
  int wheel = 0;  // kWheel: +1 up (away from the user), -1 down
  std::string reply;  // kReply: the whole answer (device attributes, kitty, sizes)
};

// Decodes the first input in `bytes`. Returns how many bytes it took, or 0
// when they begin a sequence that is not complete yet: read more and call
// again, or call with `complete` true to take what there is (a lone Esc is
// then the Esc key). Sequences nobody needs (paste marks, unknown reports)
// come back as kNone, taken.
size_t decodeTerminalInput(std::string_view bytes, bool complete, TerminalInput& out);

}  // namespace kestrova
