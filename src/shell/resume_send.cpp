#include "shell/resume_send.h"

#include <fstream>
#include <iterator>
#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "platform/system/file_info.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotter/interrupted_sends.h"
#include "plotter/send_plot.h"
#include "resume/resume_plan.h"
#include "ui/dialogs.h"

namespace kestrova {

namespace {

void note(const std::string& text) {
  if (screenShown())
    showStatus(text.c_str());
  else
    reportOnStandardError(text);
}

std::string wholeFile(const std::string& path) {
  std::ifstream in(systemPath(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int sendSelectedPlotOfferingResume() {
  const std::string path = selectedPlotFile();
  int64_t reached = 0;
  if (!findInterruptedSend(path, reached)) return sendSelectedPlot();
  const std::string plot = wholeFile(path);
  ResumePlan plan;
  if (!planResume(plot, reached, plan) || plan.offset == 0) return sendSelectedPlot();
  const WindowId box =
      openWindow(10, 10, 13, 70, Frame::kSingle, settings.menuGraphicsColor, settings.normalTextColor);
  bool resume = false;
  if (box != kNoWindow) {
    writeCentred(box, 0,
                 ("The last send stopped at byte " + std::to_string(reached) + " of " +
                  std::to_string(plot.size()))
                     .c_str(),
                 settings.normalTextColor);
    writeText(box, 1, 2, "Resume from the last pen-up before it [Y/N]? ");
    refreshScreen();
    resume = askYesOrNo();
    closeWindow(box);
    refreshScreen();
  }
  return resume ? sendPlotResumed(path, plan.prefix, plan.offset) : sendSelectedPlot();
}

int sendOrResumeSelectedPlot() {
  if (!runOptions.resume) return sendSelectedPlot();
  const std::string path = selectedPlotFile();
  int64_t reached = 0;
  if (!findInterruptedSend(path, reached)) {
    note("No interrupted send of " + path + " to resume");
    return 0;
  }
  const std::string plot = wholeFile(path);
  ResumePlan plan;
  if (!planResume(plot, reached, plan) || plan.offset == 0) {
    note("Sending " + path + " again from its start: no pen-up before the point the plotter reached");
    return sendSelectedPlot();
  }
  note("Resuming " + path + " at byte " + std::to_string(plan.offset) + " of " +
       std::to_string(plot.size()));
  return sendPlotResumed(path, plan.prefix, plan.offset);
}

}  // namespace kestrova
