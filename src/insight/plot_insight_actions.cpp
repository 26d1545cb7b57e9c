#include "insight/plot_insight_actions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "insight/pen_travel.h"
#include "insight/plot_report.h"
#include "platform/system/temp_output.h"
#include "plotter/send_plot.h"
#include "translate/output_sink.h"
#include "translate/translation_driver.h"
#include "platform/system/file_info.h"

namespace kestrova {

bool openPlotFile(PlotStream& stream, const std::string& path) {
  return openPlotFileForReading(stream, path);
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

namespace {

// The plot with its pen travel optimised in a temporary file of its own; ""
// when it cannot be read or written, or saves nothing.
std::string optimisedPlotCopy(const std::string& path) {
  PlotStream stream;
  struct stat st;
  if (stat(systemPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (stream.open(path.c_str()) != 1) return "";
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                     "/kestrova-optimised-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return "";
  FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    close(fd);
    unlink(name.c_str());
    return "";
  }
  TravelOptions options;
  options.reverse = penTravelSetting() != kPenTravelOneWay;
  int written;
  {
    OutputSink sink(out);
    written = optimisePlot(stream, sink, options);
    if (!sink.flush()) written = 0;
  }
  if (std::fclose(out) != 0) written = 0;
  PlotReport before, after;
  PlotStream result;
  if (written == 1 && reportPlot(stream, before) == 1 && result.open(name.c_str()) == 1 &&
      reportPlot(result, after) == 1 && after.estimatedSeconds < before.estimatedSeconds)
    return name;
  unlink(name.c_str());
  return "";
}

// "3 pens, 12.4 m drawn, 6.30 m pen-up, about 2 h 10 min".
std::string sendSummary(const std::string& path, double& seconds) {
  seconds = -1.0;
  PlotStream stream;
  struct stat st;
  if (stat(systemPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (stream.open(path.c_str()) != 1) return "";
  PlotReport r;
  if (reportPlot(stream, r) != 1) return "";
  seconds = r.estimatedSeconds;
  const double mm = r.unitsPerMillimetre;
  return std::to_string(r.pens.size()) + (r.pens.size() == 1 ? " pen, " : " pens, ") +
         formatMetres(r.totalDownLength(), mm) + " drawn, " + formatMetres(r.penUpTravel, mm) +
         " pen-up, " + formatDuration(r.estimatedSeconds);
}

}  // namespace

bool optimisedPenUpMoves(PlotStream& stream, std::vector<std::pair<PlotPoint, PlotPoint>>& moves,
                         std::string& savings) {
  moves.clear();
  PlotReport before;
  if (reportPlot(stream, before) != 1) return false;
  std::string bytes;
  {
    OutputSink sink(&bytes);
    TravelOptions options;
    options.reverse = penTravelSetting() != kPenTravelOneWay;
    if (optimisePlot(stream, sink, options) != 1) return false;
    sink.flush();
  }
  PlotStream optimised;
  optimised.openMemory(bytes.data(), bytes.size());
  PlotReport after;
  after.penUpMoves = &moves;
  if (reportPlot(optimised, after) != 1) return false;
  savings = savingsLine(before, after);
  return true;
}

void lendSendPlotHelpers() {
  SendPlotHelpers h;
  h.optimisedCopy = optimisedPlotCopy;
  h.summary = sendSummary;
  setSendPlotHelpers(h);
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
