#include "insight/plot_insight_actions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "insight/pen_travel.h"
#include "insight/plot_report.h"
#include "platform/system/temp_output.h"
#include "translate/output_sink.h"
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

std::string savingsLine(const PlotReport& before, const PlotReport& after) {
  const double mm = before.unitsPerMillimetre;
  return "pen-up travel " + formatMetres(before.penUpTravel, mm) + " \u2192 " +
         formatMetres(after.penUpTravel, mm) + ", lifts " + formatCount(before.lifts) + " \u2192 " +
         formatCount(after.lifts) + ", estimated " + formatDuration(before.estimatedSeconds) +
         " \u2192 " + formatDuration(after.estimatedSeconds);
}

int optimiseSelectedPlot() {
  const std::string path = selectedPlotFile();
  const std::string target = runOptions.outputPath;
  PlotStream stream;
  if (!openPlotFile(stream, path)) return 0;
  struct stat st;
  if (!runOptions.force && stat(systemPath(target).c_str(), &st) == 0) {
    reportOnStandardError(target + " exists: --force replaces it");
    return 0;
  }
  PlotReport before;
  before.file = path;
  if (reportPlot(stream, before) != 1) return 0;

  TempOutput temp;
  if (!openTempOutput(temp, target)) {
    reportOnStandardError(withReason("Can't write " + target, errno));
    return 0;
  }
  TravelOptions options;
  int written;
  {
    OutputSink sink(temp.stream);
    written = optimisePlot(stream, sink, options);
    if (!sink.flush()) written = 0;
  }
  if (written != 1 || !commitTempOutput(temp)) {
    if (written == 1) reportOnStandardError(withReason("Can't write " + target, errno));
    discardTempOutput(temp);
    return 0;
  }
  PlotStream result;
  PlotReport after;
  after.file = target;
  if (!openPlotFile(result, target) || reportPlot(result, after) != 1) return 0;
  const std::string line = savingsLine(before, after) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace kestrova
