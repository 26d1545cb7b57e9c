#include "core/window_kit_link.h"

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_window.h"

namespace kestrova {

namespace {

ColourScheme settingsColours() {
  ColourScheme scheme;
  scheme.frame = settings.menuGraphicsColor;
  scheme.text = settings.normalTextColor;
  scheme.hotKey = settings.boldTextColor;
  scheme.bar = highlightAttribute();
  scheme.disabled = settings.unselectableColor;
  return scheme;
}

}  // namespace

void connectWindowKit() {
  setColourSource(&settingsColours);
  MenuHelpContext help;
  help.current = &currentHelpCategory;
  help.setCurrent = &setHelpCategory;
  setMenuHelpContext(help);
}

}  // namespace kestrova
