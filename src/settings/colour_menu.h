// The colour menu: the seven text-screen colours, the graphics background and
// the colours of pens 1 to 8. "Current Colors" on the left names each colour
// in that colour, "Color Choices" on the right shows the sixteen on offer, and
// a sample below shows windows and pens in the colours being chosen while the
// list is open. A text colour's change rebuilds the menu in the new colours.
#pragma once

namespace kestrova {

// Runs the menu until Esc. Asks the parameter menu to rebuild itself
// afterwards; every colour chosen sets the changes-made flag.
void colourMenu();

// The colour choice list's index for a colour value 0..15; -1 for any other.
int colourIndexOfValue(int value);
// The colour value of a list index 0..15; -1 for any other.
int colourValueOfIndex(int index);

}  // namespace kestrova
