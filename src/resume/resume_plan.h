// Resuming a send that ended early: from how far the plotter surely got, the
// last pen-up before that point and what to send first so that the rest of
// the plot draws as it would have: the commands that govern it (pen, line
// type, widths, velocity, P1 and P2, scaling, window, rotation, label
// settings, in the order the plot last gave them) and the pen's position with
// the pen up. HP-GL plots only; the plot is read as the translation reads it.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

struct ResumePlan {
  int64_t offset = 0;  // where in the plot the send starts again (a command's first byte)
  std::string prefix;  // sent before it
};

// The plan for `plot` (the whole plot's bytes) when the plotter surely has its
// first `reached` bytes. False when the plot is not HP-GL or no command
// before that point has the pen up (the plot is then sent again whole).
bool planResume(const std::string& plot, int64_t reached, ResumePlan& plan);

}  // namespace kestrova
