// The offer to save: after a plotter selection, and when the parameter menu
// is left after a change, the program asks "Save changes as defaults?" and on
// Yes writes the settings record into its own program file, so that the next
// start begins with it.
#pragma once

#include <string>

namespace kestrova {

// The help category current while the question is open.
constexpr int kSaveDefaultsHelpCategory = 89;

// Asks the question in the window " Changes Made " (rows 8..13, columns
// 18..62) with a No/Yes list, the bar on No. No or Esc leaves everything as it
// is. Yes shows "Wait a sec... Updating EXE File..." in the status window and
// updates the program file; a failure shows error 6 with the update's result
// (1 or 3) as its detail. The settings stay in effect for this run either way.
void offerToSave();
// The same with the program file named (tests, and copies of the program).
void offerToSave(const std::string& programFile);

}  // namespace kestrova
