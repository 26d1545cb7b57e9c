// Continuous plotting: the program as a plot spooler. After a set-up dialog it
// watches one directory and sends every plot file that arrives there, once it
// is complete, then renames it to .$$$ (.$01, .$02 ... for a name plotted
// before) or deletes it, until Esc or a plot that does not go out. The directory is watched with inotify plus a slow rescan
// (a rescan on a timer alone where inotify is not available); it never spins.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// Help categories of the set-up dialog and of the watch.
constexpr int kContinuousSetupHelpCategory = 45;
constexpr int kContinuousPathHelpCategory = 44;
constexpr int kContinuousPauseHelpCategory = 46;
constexpr int kContinuousAbortHelpCategory = 47;
constexpr int kContinuousWatchHelpCategory = 48;

// A file counts as complete once no process has it open for writing and it
// has not changed (size, time, or the file behind the name) for the settle
// time: this long unless the run's --settle says otherwise.
constexpr int64_t kSettleMilliseconds = 1000;
// How often the directory is read again without a reason: with inotify, for
// what it may miss; without it, the only way to see new files.
constexpr int64_t kRescanMilliseconds = 2000;
constexpr int64_t kRescanWithoutInotifyMilliseconds = 1000;

// The main menu's "Begin Continuous Plotting".
void continuousPlotting();

// What the watch takes as its keyboard: a function giving the key waiting, 0
// when none (nullptr: the key reader's pollKey). For tests, which press Esc
// from another thread.
using WatchKeySource = int (*)();
void setWatchKeySource(WatchKeySource source);

// The watch alone, on `directory` (ending in a separator), with the two pause
// flags as Send plot's ask-first and show-done; for the tests and the dialog.
// Uses the inotify watch unless `useInotify` is false.
void watchDirectory(const std::string& directory, bool pauseBefore, bool pauseAfter,
                    bool useInotify = true);

}  // namespace kestrova
