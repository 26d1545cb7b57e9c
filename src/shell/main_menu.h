// The main menu: the screen a user drives Kestrova from when it starts
// without arguments. A banner on top, the menu of everything the program does
// on the left, and the "Current Settings" panel on the right, redrawn after
// every action.
#pragma once

namespace kestrova {

constexpr int kMainMenuHelpCategory = 1;

// Runs the main menu until the user confirms "Quit Kestrova"; Esc and "No"
// bring the menu back. Returns 1. With nobody to answer (no terminal and no
// key waiting) it returns as soon as the menu would wait.
int runMainMenu();

// Draws the settings panel (opening it if needed) and enables the three plot
// actions only while a plot is selected.
void drawSettingsPanel();

}  // namespace kestrova
