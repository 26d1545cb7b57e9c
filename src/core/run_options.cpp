#include "core/run_options.h"

#include "core/path_names.h"
#include "core/settings_record.h"
#include "platform/system/file_info.h"
#include "platform/system/plot_file_names.h"

namespace kestrova {

RunOptions runOptions;

std::string selectedPlotFile() {
  if (!runOptions.plotFile.empty() && runOptions.plotOf == selectedPlot) return runOptions.plotFile;
  return findPlotFile(selectedPlot, settings.plotExtension);
}

std::string plotFileAsGiven(const std::string& argument, const std::string& plot) {
  if (argument == plot || argument.size() <= plot.size()) return "";  // no extension of its own
  if (isRegularFile(findPlotFile(plot, settings.plotExtension))) return "";
  // Neither is there: the file the user typed is the one a message names.
  return systemPath(argument);
}

}  // namespace kestrova
