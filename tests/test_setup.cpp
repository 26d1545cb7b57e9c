// The test program starts the way the program does: the window kit takes its
// colours from the settings record and its menus keep the help context.
#include "core/window_kit_link.h"

namespace {

const bool kKitConnected = (kestrova::connectWindowKit(), true);

}  // namespace

// Interrupted sends are recorded in the user's state directory: each test
// process keeps its records in a directory of its own, and the programs it
// runs inherit it.
#include <stdlib.h>

#include "test_support.h"

namespace {

struct StateHome {
  kestrova::test::TempDir dir{"kestrova-state"};
  StateHome() {
    if (!dir.path.empty()) setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
  }
};
StateHome stateHome;

// The same for the user's settings file and data files: no test reads or
// writes the settings of the user who runs the tests.
struct ConfigHome {
  kestrova::test::TempDir dir{"kestrova-config"};
  ConfigHome() {
    if (!dir.path.empty()) setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  }
};
ConfigHome configHome;

}  // namespace
