#include "ui/dialogs.h"

#include <vector>

#include "core/error_report.h"
#include "core/path_names.h"
#include "platform/system/file_info.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kOverwriteTitleColour = 12;
// The question starts at screen column 10 and the No/Yes list stands from
// column 67: a path of up to 33 characters keeps the whole question in view.
constexpr int kOverwritePathLimit = 34;

}  // namespace

bool confirmOverwrite(int frameAttr, int textAttr, int barAttr, const std::string& path) {
  if (!fileExists(systemPath(path))) return true;
  pushHelpCategory(kOverwriteHelpCategory);
  bool yes = false;
  const WindowId window = openWindow(10, 8, 15, 72, Frame::kSingle, frameAttr, textAttr);
  if (window != kNoWindow) {
    setWindowTitle(window, " File Already Exists! ", kOverwriteTitleColour);
    const std::string question =
        "OK to overwrite file: " + cellText(shortenPath(path, kOverwritePathLimit)) + "? ";
    writeText(window, 1, 1, question);
    const PickWindow answers{11, 67, 14, 71, Frame::kSingle, frameAttr, textAttr, barAttr};
    yes = pickList(answers, {"No", "Yes"}, 0) == 1;
    closeWindow(window);
  }
  popHelpCategory();
  return yes;
}

bool askYesOrNo() {
  for (;;) {
    // Nothing ever waits without a terminal: no is the safe answer.
    if (!screenShown() && peekKey() == 0) return false;
    const int key = readKey();
    if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
      const bool yes = key == 'Y' || key == 'y';
      writeAtCursor(activeWindow(), yes ? "Y" : "N");
      return yes;
    }
    soundBell();
  }
}

}  // namespace kestrova
