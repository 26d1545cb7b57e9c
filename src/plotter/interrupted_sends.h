// Where the last interrupted send of each plot stopped: how far into the plot
// the plotter surely got, kept across runs in the user's state directory
// ($XDG_STATE_HOME/kestrova/interrupted-sends, else ~/.local/state/...), so
// that "kestrova -P PLOT --resume" can go on from there. A plot that has
// changed since (its size or time) has no record any more.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// The file the records are kept in; "" when there is no home to keep it in.
std::string interruptedSendsPath();

// Records that the send of `path` ended with the plotter surely holding its
// first `reached` bytes (replacing an earlier record of the plot).
void recordInterruptedSend(const std::string& path, int64_t reached);
// The plot went out whole: its record goes.
void forgetInterruptedSend(const std::string& path);
// The record of `path`: true with `reached` set when there is one for the
// plot as it is now.
bool findInterruptedSend(const std::string& path, int64_t& reached);

}  // namespace kestrova
