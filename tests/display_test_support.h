// What the display tests share: the built-in settings with a plotter of the
// dialect a fixture needs, an error presenter that keeps what it was shown,
// and a plot drawn off screen from text or from a file.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "display/display_interpreter.h"
#include "display/graphics_startup.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"

namespace kestrova::test {

// The plots with golden images: the samples and the drawing-command fixtures,
// each with the dialect letter it needs and whether it is drawn turned.
struct GoldenPlot {
  std::string path;
  char letter;
  bool rotated;
};
inline std::vector<GoldenPlot> goldenPlots() {
  const std::string samples = std::string(KESTROVA_SOURCE_DIR) + "/data/samples/";
  const std::string fixtures = std::string(KESTROVA_TEST_DATA) + "/display/";
  return {
      {samples + "house.plt", 'H', false},         {samples + "plan_dmpl.plt", 'D', false},
      {samples + "rosette_pe.plt", 'H', false},    {fixtures + "lines_pens.plt", 'H', false},
      {fixtures + "circles_arcs.plt", 'H', false}, {fixtures + "labels.plt", 'H', false},
      {fixtures + "labels_rot.plt", 'H', true},    {fixtures + "pe.plt", 'H', false},
      {fixtures + "mix_dmpl.plt", 'D', false},     {fixtures + "mix_spgl.plt", 'S', false},
      {fixtures + "mix_spgl.plt", 'S', true},
  };
}

struct RecordingErrors : ErrorPresenter {
  std::vector<std::string> messages;
  void presentError(int, const std::string& message) override { messages.push_back(message); }
  void presentStatus(const char*) override {}
};

// Settings as built, the dialect from its interface letter, the plot turned
// when `rotated`; the errors go to `errors` until the object goes, which also
// puts back the settings, the selected plot and the default directory.
class DisplaySettings {
 public:
  explicit DisplaySettings(char letter = 'H', bool rotated = false)
      : saved_(settings), previous_(setErrorPresenter(&errors)) {
    savedPlot_ = selectedPlot;
    savedDirectory_ = defaultDirectory;
    settings = builtInDefaults();
    settings.plotter.interfaceLetter[0] = letter;
    settings.plotter.rotation = rotated ? 1 : 0;
    interpreter = InterpreterState{};
    clearLastError();
  }
  ~DisplaySettings() {
    closeGraphics();
    setErrorPresenter(previous_);
    settings = saved_;
    selectedPlot = savedPlot_;
    defaultDirectory = savedDirectory_;
  }
  DisplaySettings(const DisplaySettings&) = delete;
  DisplaySettings& operator=(const DisplaySettings&) = delete;
  RecordingErrors errors;

 private:
  SettingsRecord saved_;
  ErrorPresenter* previous_;
  std::string savedPlot_, savedDirectory_;
};

// Opens the off-screen graphics in the VGA mode (or `width` x `height`) with
// the initial view, cleared.
inline void openInitialView(int width = 0, int height = 0) {
  startOffscreenGraphics(width, height);
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  interpreter.zoom = 1.0;
  interpreter.panX = interpreter.panY = 0;
  clearView();
}

// Draws `plot` into the open off-screen graphics; the interpreter's result.
inline int drawPlotText(const std::string& plot, DisplayKeys* keys = nullptr) {
  PlotStream stream;
  stream.openMemory(plot.data(), plot.size());
  return displayPlot(stream, keys);
}

}  // namespace kestrova::test
