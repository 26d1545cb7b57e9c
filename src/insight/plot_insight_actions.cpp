#include "insight/plot_insight_actions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "insight/plot_report.h"
#include "platform/system/file_info.h"

namespace kestrova {

namespace {

constexpr int kErrorPlotNotFound = 0;
constexpr int kPlotPathLimit = 40;

}  // namespace

bool openPlotFile(PlotStream& stream, const std::string& path) {
  const std::string shown = shortenPath(path, kPlotPathLimit);
  struct stat st;
  int reason = 0;
  if (stat(systemPath(path).c_str(), &st) != 0) {
    reason = errno;
    if (reason == ENOENT || reason == ENOTDIR) {
      showError(kErrorPlotNotFound, shown.c_str());
      return false;
    }
  } else if (!S_ISREG(st.st_mode)) {
    // Only a regular file is a plot: a FIFO or a device could keep us waiting.
    reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if (stream.open(path.c_str()) != 1) {
    reason = errno != 0 ? errno : EIO;
  }
  if (reason == 0) return true;
  showError(kErrorPlotUnreadable, withReason(shown, reason).c_str());
  return false;
}

int printPlotInformation() {
  const std::string path = selectedPlotFile();
  PlotStream stream;
  if (!openPlotFile(stream, path)) return 0;
  PlotReport report;
  report.file = path;
  const int read = reportPlot(stream, report);
  const std::string text = runOptions.json ? reportJson(report) : reportText(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return read;
}

}  // namespace kestrova
