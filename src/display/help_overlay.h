// The help overlay of the graphics screen: a box of text over the drawing,
// the viewer's keys or a note on the drawing in progress, shown until a key
// is pressed, after which the drawing underneath comes back unchanged.
#pragma once

namespace kestrova {

enum class HelpOverlay {
  kKeys,     // the viewer's keys (F1 between drawings)
  kDrawing,  // F1 while a drawing is in progress
};

// Draws the overlay on the open graphics screen, waits for one key and puts
// back what it covered, with the drawing colour, line style and position.
// `withMouse` adds the mouse's lines.
void showHelpOverlay(HelpOverlay variant, bool withMouse);

}  // namespace kestrova
