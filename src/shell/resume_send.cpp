#include "shell/resume_send.h"

#include <fstream>
#include <iterator>
#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "platform/system/file_info.h"
#include "platform/textwin/text_screen.h"
#include "plotter/interrupted_sends.h"
#include "plotter/send_plot.h"
#include "resume/resume_plan.h"

namespace kestrova {

namespace {

void note(const std::string& text) {
  if (screenShown())
    showStatus(text.c_str());
  else
    reportOnStandardError(text);
}

}  // namespace

int sendOrResumeSelectedPlot() {
  if (!runOptions.resume) return sendSelectedPlot();
  const std::string path = selectedPlotFile();
  int64_t reached = 0;
  if (!findInterruptedSend(path, reached)) {
    note("No interrupted send of " + path + " to resume");
    return 0;
  }
  std::ifstream in(systemPath(path), std::ios::binary);
  const std::string plot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
