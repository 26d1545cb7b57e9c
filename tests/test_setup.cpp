// The test program starts the way the program does: the window kit takes its
// colours from the settings record and its menus keep the help context.
#include "core/window_kit_link.h"

namespace {

const bool kKitConnected = (kestrova::connectWindowKit(), true);

}  // namespace
