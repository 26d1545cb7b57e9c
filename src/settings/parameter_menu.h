// The parameter menu behind "Set Operating Parameters": eighteen items that
// edit the screen, printer, file and translation settings and open the colour,
// printer and communications menus, with the "Current Settings" panel on its
// left. Leaving it after a change offers to save the settings as defaults.
#pragma once

#include <string>

namespace kestrova {

// Runs the menu until Esc. The changes-made flag is cleared on entry (not on
// the rebuild after a colour change); when it is set on the way out, the
// program asks "Save changes as defaults?".
void parameterMenu();
// The same, saving into `programFile` (tests, copies of the program).
void parameterMenu(const std::string& programFile);

// Draws the parameter menu's panel afresh when it is open (the sub-menus
// call it after they changed something).
void drawParameterPanel();

}  // namespace kestrova
