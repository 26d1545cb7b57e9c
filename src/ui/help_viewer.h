// The help viewer: F1 anywhere shows the help page of the current help
// category from KESTRV.HLP in a framed window, with paging and cross-references
// that can be followed; start-up shows the opening page through it.
#pragma once

#include <string>

#include "platform/textwin/text_window.h"

namespace kestrova {

// The help window's place, as start-up sets it: rows 3..24, columns 0..79.
constexpr int kHelpTop = 3, kHelpLeft = 0, kHelpBottom = 24, kHelpRight = 79;
// The opening screen, and the cross-reference that leaves it.
constexpr int kOpeningCategory = 109;
constexpr const char* kStartKestrova = "Start Kestrova";

// Sets the help file and the four attributes (frame, text, cross-reference
// items, the selected item; kWindowAttr takes menuGraphicsColor,
// normalTextColor, boldTextColor and the highlight attribute from the settings
// record each time help opens) and installs Show help as the F1 hook of every
// key wait. The path is kept as given.
void defineHelp(const std::string& path, int windowAttr = kWindowAttr, int textAttr = kWindowAttr,
                int crossReferenceAttr = kWindowAttr, int selectedAttr = kWindowAttr);

// Where the help window opens and whether it carries the " Kestrova Help " title.
void setHelpWindow(int top, int left, int bottom, int right, Frame frame, bool title);

// The help file in the program's directory: programDirectory() + "KESTRV.HLP".
std::string defaultHelpFilePath();

// Shows the current category (or the most recent non-zero one saved on the
// help stack) and returns when the user leaves; the current category and the
// stack are as before. Errors 19 and 30 go through the error box. A call made
// while help is already on the screen does nothing.
void showHelp();

// Start-up: shows the opening screen (category 109) until the user leaves it
// with Esc or "Start Kestrova", then makes 1 (the main menu's) current. With
// no terminal showing the screen the page is skipped.
void showOpeningScreen();

// The category the viewer displayed last, 0 before any (for tests).
int lastHelpCategoryShown();

}  // namespace kestrova
