#include "settings/save_defaults.h"

#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/settings_record.h"
#include "platform/system/program_location.h"
#include "platform/textwin/text_window.h"
#include "settings/program_file.h"
#include "settings/settings_dialogs.h"
#include "settings/user_settings.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kUnableToUpdateError = 6;

}  // namespace

void offerToSave(const std::string& programFile) {
  pushHelpCategory(kSaveDefaultsHelpCategory);
  const WindowId window = openWindow(8, 18, 13, 62);
  if (window == kNoWindow) {
    popHelpCategory();
    return;
  }
  setWindowTitle(window, " Changes Made ", settings.boldTextColor);
  writeText(window, 1, 3, "Save changes as defaults?");
  const PickWindow answers{9,
                           51,
                           12,
                           55,
                           Frame::kSingle,
                           settings.menuGraphicsColor,
                           settings.normalTextColor,
                           highlightAttribute()};
  const bool yes = pickList(answers, {"No", "Yes"}, 0) == 1;
  closeWindow(window);
  std::string savedTo;  // the user's own file, when it took the save
  if (yes) {
    showStatus("Wait a sec... Updating EXE File...");
    const int result = updateProgramFile(programFile.c_str(), settings);
    std::string reason;
    if (result == kProgramFileWritten) {
      // A file of the user's, read at start over the program's record, would
      // hide this save at the next start: it takes the save too.
      if (userSettingsInForce() && writeUserSettings(settings, reason)) savedTo = userSettingsPath();
    } else if (result == kProgramFileNotReplaced && writeUserSettings(settings, reason)) {
      // Installed system-wide or read-only: the user's own file instead.
      savedTo = userSettingsPath();
    } else {
      showError(kUnableToUpdateError, std::to_string(result).c_str());
    }
  }
  popHelpCategory();
  if (yes) showStatus("");
  if (!savedTo.empty())
    showNotice(" Defaults Saved ", "Your defaults are saved in\n" + shortenPath(savedTo, 66) +
                                       "\nwhich Kestrova reads at every start.");
}

void offerToSave() {
  offerToSave(programFilePath());
}

}  // namespace kestrova
