#include "settings/save_defaults.h"

#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/system/program_location.h"
#include "platform/textwin/text_window.h"
#include "settings/program_file.h"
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
  if (yes) {
    showStatus("Wait a sec... Updating EXE File...");
    const int result = updateProgramFile(programFile.c_str(), settings);
    if (result != kProgramFileWritten)
      showError(kUnableToUpdateError, std::to_string(result).c_str());
  }
  popHelpCategory();
  if (yes) showStatus("");
}

void offerToSave() {
  offerToSave(programFilePath());
}

}  // namespace kestrova
