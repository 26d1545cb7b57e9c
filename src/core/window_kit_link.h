// Connects the window kit to the program: the kit draws its usual windows and
// menus in the settings record's colours, and its menus keep the program's
// help context. Called once at start-up, before the first window opens.
#pragma once

namespace kestrova {

// Installs the settings record as the kit's colour source (read afresh each
// time a window or menu is drawn, so a colour change shows in the next one)
// and the help-category calls as the menus' help context.
void connectWindowKit();

}  // namespace kestrova
