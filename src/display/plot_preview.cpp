#include "display/plot_preview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "display/display_interpreter.h"
#include "display/drawing_survey.h"
#include "display/graphics_startup.h"
#include "display/plot_drawing.h"
#include "display/view_arithmetic.h"
#include "display/view_guides.h"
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

int writePlotPreview(const std::string& pngPath, int width, int height, bool fit) {
  const std::string path = selectedPlotFile();
  PlotStream stream;
  if (!isRegularFile(path) || stream.open(path.c_str()) != 1) {
    showError(kErrorPlotNotFound, shortenPath(path, kPlotPathLimit).c_str());
    return 0;
  }
  // As a DXF does, the image replaces only a regular file: never a device,
  // a FIFO or a directory, which the rename would replace by a plain file,
  // nor the plot being read.
  struct stat target, plot;
  if (stat(systemPath(pngPath).c_str(), &target) == 0) {
    const char* why = S_ISDIR(target.st_mode)    ? "Is a directory"
                      : !S_ISREG(target.st_mode) ? "not a regular file"
                      : fstat(stream.descriptor(), &plot) == 0 && plot.st_dev == target.st_dev &&
                              plot.st_ino == target.st_ino
                          ? "it is the plot being read"
                          : nullptr;
    if (why != nullptr) {
      reportOnStandardError("cannot write " + pngPath + ": " + why);
      return 0;
    }
  }
  // The image, and the part of it the page is drawn in: all of it for the
  // mode's own size (the viewer's screen), else the page's proportions.
  const GraphicsMode mode = modeForScreenType(settings.screenType);
  const bool sized = width > 0 && height > 0;
  const int imageW = sized ? width : modeSize(mode).width;
  const int imageH = sized ? height : modeSize(mode).height;
  int drawW = imageW, drawH = imageH;
  if (sized) {
    const double pageX = plottingExtent(kAxisX), pageY = plottingExtent(kAxisY);
    const double ratio = settings.plotter.rotation == 0 ? pageX / pageY : pageY / pageX;
    drawW = std::clamp(static_cast<int>(std::lround(imageH * ratio)), 1, imageW);
    drawH = std::clamp(static_cast<int>(std::lround(imageW / ratio)), 1, imageH);
    if (drawW < imageW) drawH = imageH;
    else drawW = imageW;
  }
  startOffscreenGraphics(drawW, drawH);
  const Framebuffer& fb = graphicsScreen();
  interpreter.runMode = kRunDisplay;
  interpreter.screenWidth = fb.maxX();
  interpreter.screenHeight = fb.maxY();
  interpreter.zoom = 1.0;
  interpreter.panX = interpreter.panY = 0;
  clearView();
  DrawingSurvey survey;
  if (fit) {
    survey.begin(false);
    surveyDrawingInto(&survey);
  }
  // An error in the drawing has been reported and has closed the graphics.
  int drawn = displayPlot(stream, nullptr);
  surveyDrawingInto(nullptr);
  if (fit && drawn == kDisplayDone) {
    survey.finish(true);
    const SurveyBox& e = survey.extent();
    const ScreenExtent screen{fb.maxX(), fb.maxY()};
    const View v = e.empty ? View{} : fitView(ViewBox{e.minX, e.minY, e.maxX, e.maxY}, screen);
    interpreter.zoom = v.zoom;
    interpreter.panX = v.panX;
    interpreter.panY = v.panY;
    clearView();
    if (!pageCoversScreen(v, screen)) drawPageOutline();
    stream.rewind();
    drawn = displayPlot(stream, nullptr);
  }
  if (drawn != kDisplayDone) {
    closeGraphics();
    return 0;
  }
  // The drawing centred on the image's background.
  Framebuffer image;
  const Framebuffer* out = &fb;
  if (drawW != imageW || drawH != imageH) {
    image.open(mode, imageW, imageH);
    image.setFillColor(screenBackground());
    image.bar(0, 0, imageW - 1, imageH - 1);
    Image picture;
    graphicsScreen().getImage(0, 0, fb.maxX(), fb.maxY(), picture);
    image.putImage((imageW - drawW) / 2, (imageH - drawH) / 2, picture);
    out = &image;
  }
  const int written = writePng(*out, pngPath);
  const int error = errno;
  closeGraphics();
  if (written != 1) {
    reportOnStandardError("cannot write " + pngPath + ": " + std::strerror(error));
    return 0;
  }
  return 1;
}

}  // namespace kestrova
