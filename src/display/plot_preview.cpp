#include "display/plot_preview.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "display/display_interpreter.h"
#include "display/graphics_startup.h"
#include "platform/graphics/png_file.h"
#include "platform/system/file_info.h"
#include "platform/system/plot_file_names.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

namespace {

constexpr int kErrorPlotNotFound = 0;
constexpr int kPlotPathLimit = 40;

}  // namespace

bool readPreviewSize(const std::string& text, int& width, int& height) {
  const char* start = text.c_str();
  char* end = nullptr;
  const long w = std::strtol(start, &end, 10);
  if (end == start || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  const long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0') return false;
  if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

int writePlotPreview(const std::string& pngPath, int width, int height) {
  const std::string path = selectedPlotFile();
  PlotStream stream;
  if (!isRegularFile(path) || stream.open(path.c_str()) != 1) {
    showError(kErrorPlotNotFound, shortenPath(path, kPlotPathLimit).c_str());
    return 0;
  }
  startOffscreenGraphics(width, height);
  const Framebuffer& fb = graphicsScreen();
  interpreter.runMode = kRunDisplay;
  interpreter.screenWidth = fb.maxX();
  interpreter.screenHeight = fb.maxY();
  interpreter.zoom = 1.0;
  interpreter.panX = interpreter.panY = 0;
  clearView();
  // An error in the drawing has been reported and has closed the graphics.
  if (displayPlot(stream, nullptr) != kDisplayDone) return 0;
  const int written = writePng(fb, pngPath);
  const int error = errno;
  closeGraphics();
  if (written != 1) {
    reportOnStandardError("cannot write " + pngPath + ": " + std::strerror(error));
    return 0;
  }
  return 1;
}

}  // namespace kestrova
