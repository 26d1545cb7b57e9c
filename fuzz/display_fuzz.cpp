// Arbitrary bytes through the display interpreter into the off-screen
// framebuffer, in every dialect, plain and rotated, at the initial view and
// zoomed and panned far in, on screens of the three modes and of odd sizes.
// Nothing may crash, hang or write outside the picture. The drawing is
// recorded into a display list as the viewer records it; where the list can
// take another pan, its replay there must be the full drawing at that pan to
// the pixel, and leave the interpreter where the drawing leaves it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "display/display_interpreter.h"
#include "display/display_list.h"
#include "display/graphics_startup.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"

namespace {

using namespace kestrova;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

// Esc now and then, F1 (with a help box that has no key to wait for) too.
struct FuzzKeys : DisplayKeys {
  uint8_t pattern = 0;
  unsigned polls = 0;
  int pollKey() override {
    ++polls;
    if (pattern & 0x80 && polls == 5000u + pattern) return 27;
    return 0;
  }
  void showDrawingHelp() override {}
};

std::vector<uint8_t> pixels() {
  const Framebuffer& fb = graphicsScreen();
  return std::vector<uint8_t>(fb.pixels(),
                              fb.pixels() + static_cast<std::size_t>(fb.width()) * fb.height());
}

// The replay at another pan against the full drawing there, from one state.
void checkReplay(PlotStream& stream, DisplayList& list, uint8_t view) {
  InterpreterState& s = interpreter;
  s.panX = (view & 32) ? s.panX + 12345 : -(s.panX / 3) - 7;
  s.panY = (view & 64) ? s.panY - 777 : s.panY / 2 + 1;
  if (!graphicsActive() || !list.replayable()) return;
  Framebuffer& fb = graphicsScreen();
  const InterpreterState before = s;
  const int colour = fb.color();
  const LineStyle style = fb.lineStyle();
  const uint16_t pattern = fb.linePattern();
  clearView();
  if (drawView(stream, list, nullptr) != kDisplayDone) std::abort();
  const std::vector<uint8_t> replayed = pixels();
  const InterpreterState after = s;
  const int replayedColour = fb.color();
  s = before;
  fb.setColor(colour);
  fb.setLineStyle(style, pattern);
  clearView();
  stream.rewind();
  if (displayPlot(stream, nullptr) != kDisplayDone) std::abort();
  if (pixels() != replayed || fb.color() != replayedColour) std::abort();
  if (after.screenX != s.screenX || after.screenY != s.screenY || after.clipXMin != s.clipXMin ||
      after.clipYMin != s.clipYMin || after.clipXMax != s.clipXMax ||
      after.clipYMax != s.clipYMax || after.penDown != s.penDown ||
      after.lineThickness != s.lineThickness || after.thickLines != s.thickLines ||
      after.carriageX != s.carriageX || after.carriageY != s.carriageY ||
      after.plotX != s.plotX || after.plotY != s.plotY)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  if (size < 2) return 0;
  const uint8_t config = data[0], view = data[1];
  static const char kLetters[3] = {'H', 'D', 'S'};
  settings = builtInDefaults();
  settings.plotter.interfaceLetter[0] = kLetters[config % 3];
  settings.plotter.rotation = config >> 2 & 1;
  settings.screenType = config >> 3 & 3;
  if (config & 0x20) settings.screenAspect = (config & 0x40) ? 2.0 : 0.5;
  interpreter = InterpreterState{};
  if (config & 0x80) {
    startOffscreenGraphics(1 + view % 97, 1 + view % 61);
  } else {
    startOffscreenGraphics();
  }
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  static const double kZooms[8] = {1.0, 2.0, 0.5, 37.25, 1e3, 1e5, 3e6, 1e-3};
  interpreter.zoom = kZooms[view & 7];
  interpreter.panX = (view & 8) ? static_cast<int32_t>(interpreter.zoom * 300) : 0;
  interpreter.panY = (view & 16) ? -static_cast<int32_t>(interpreter.zoom * 200) : 0;
  clearView();
  PlotStream stream;
  stream.openMemory(data + 2, size - 2);
  FuzzKeys keys;
  keys.pattern = view;
  DisplayList list;
  drawView(stream, list, &keys);
  checkReplay(stream, list, view);
  closeGraphics();
  return 0;
}
