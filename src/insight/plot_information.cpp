#include "insight/plot_information.h"

#include <sstream>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "insight/plot_insight_actions.h"
#include "insight/plot_report.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kTop = 2, kLeft = 1, kBottom = 23, kRight = 78;
constexpr int kWidth = kRight - kLeft - 3;   // the text's columns inside the frame
constexpr int kRows = kBottom - kTop - 1;    // the rows inside it
constexpr int kPlotInformationHelpCategory = 1;

// The report's lines cut to the window, a long one going on indented below.
std::vector<std::string> screenLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (static_cast<int>(line.size()) > kWidth) {
      std::size_t cut = line.rfind(' ', static_cast<std::size_t>(kWidth));
      if (cut == std::string::npos || cut < 20) cut = static_cast<std::size_t>(kWidth);
      lines.push_back(line.substr(0, cut));
      line = std::string(17, ' ') + line.substr(line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

void showPlotInformation() {
  PlotStream stream;
  const std::string path = selectedPlotFile();
  if (!openPlotFile(stream, path)) return;
  showStatus("Reading the plot... ");
  PlotReport report;
  report.file = path;
  reportPlot(stream, report);
  showStatus("");
  pushHelpCategory(kPlotInformationHelpCategory);
  const WindowId window = openWindow(kTop, kLeft, kBottom, kRight, Frame::kSingle,
                                     settings.menuGraphicsColor, settings.normalTextColor);
  if (window != kNoWindow) {
    setWindowTitle(window, " Plot Information ", settings.boldTextColor);
    std::vector<std::string> lines = screenLines(reportText(report));
    if (static_cast<int>(lines.size()) > kRows) {
      lines.resize(static_cast<std::size_t>(kRows));
      lines.back() = "  ...";
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      writeText(window, static_cast<int>(i), 1, cellText(lines[i]));
    writeFrameNote(window, true, 2, " Press any key ", settings.boldTextColor);
    refreshScreen();
    if (screenShown() || keyWaiting()) readKey();
    closeWindow(window);
  }
  popHelpCategory();
}

}  // namespace kestrova
