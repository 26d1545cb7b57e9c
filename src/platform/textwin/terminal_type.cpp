// Whether the text screen would take the terminal TERM names, asked of the
// terminal database beside a running screen. Kept apart from the curses
// backend: the database's header defines its capabilities as macros.
#include "platform/textwin/curses_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrova {

bool terminalTypeUsable() {
  static std::string checked;
  static bool usable = false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  if (checked == term) return usable;
  // A description of our own, set aside again, so that a running screen's
  // stays current.
  TERMINAL* running = cur_term;
  int error = 0;
  usable = false;
  if (setupterm(term, -1, &error) == OK) {
    char* cup = tigetstr(const_cast<char*>("cup"));
    usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
  }
  set_curterm(running);
  checked = term;
  return usable;
}

}  // namespace kestrova
