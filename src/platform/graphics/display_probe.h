// Whether a graphics display is really there before a window is asked of it:
// a DISPLAY or WAYLAND_DISPLAY left over from another session (in tmux, after
// SSH) names a server that is gone, and the window library would wait on it
// for ever. The probe connects and waits briefly for the server's first answer.
#pragma once

#include <string>

namespace kestrova {

struct DisplayAnswer {
  bool x11 = false;      // the X server of DISPLAY answered
  bool wayland = false;  // the compositor of WAYLAND_DISPLAY answered
  bool any() const { return x11 || wayland; }
};

// Probes the displays the environment names, each within `timeoutMs`.
DisplayAnswer probeDisplays(int timeoutMs);

// The X server of `display` (":0", "unix:1.0", "localhost:10.0",
// "[::1]:2") answers a connection setup within `timeoutMs`: any reply, even
// a refusal for want of authorisation, shows that it is there.
bool xServerAnswers(const std::string& display, int timeoutMs);

// The compositor of `name` (a socket in XDG_RUNTIME_DIR, or an absolute
// path) answers a request for its registry within `timeoutMs`.
bool waylandAnswers(const std::string& name, int timeoutMs);

}  // namespace kestrova
