// How fast the graphics layer draws and shows: lines into the framebuffer
// (in memory), one frame encoded for the terminal (symbols at 80x25, sixel at
// 1024x768, kitty), one frame shown in the SDL2 window (under a private Xvfb
// when no display is set), and a PNG of the largest mode written to disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>

#include "../tests/xvfb_display.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/png_file.h"
#include "platform/graphics/terminal_presenter.h"
#include "platform/graphics/window_presenter.h"

namespace kestrova {
namespace {

// A plot-like picture: a frame, a few thousand strokes, circles and labels.
void drawPicture(Framebuffer& fb, int panX, int panY) {
  fb.clearDevice();
  std::mt19937 random(7);
  const int w = fb.width(), h = fb.height();
  fb.setColor(kWhite);
  fb.rectangle(5 - panX, 5 - panY, w - 6 - panX, h - 6 - panY);
  for (int i = 0; i < 3000; ++i) {
    fb.setColor(1 + static_cast<int>(random() % 15));
    const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
    fb.line(x - panX, y - panY, x + static_cast<int>(random() % 81) - 40 - panX,
            y + static_cast<int>(random() % 81) - 40 - panY);
  }
  for (int r = 20; r < h / 2; r += 25) fb.circle(w / 2 - panX, h / 2 - panY, r);
  fb.setTextStyle(TextDirection::kHorizontal, 2);
  fb.outTextXY(40 - panX, 40 - panY, "Kestrova plot preview");
}

void BM_FramebufferLines(benchmark::State& state) {
  Framebuffer fb(GraphicsMode::k8514High);
  std::mt19937 random(11);
  int lines[4096][4];
  for (auto& l : lines)
    for (int k = 0; k < 4; ++k) l[k] = static_cast<int>(random() % 1200) - 80;
  size_t i = 0;
  for (auto _ : state) {
    const int* l = lines[i++ & 4095];
    fb.line(l[0], l[1], l[2], l[3]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel("in memory, lines of up to ~1200 pixels, 1024x768");
}
BENCHMARK(BM_FramebufferLines);

void BM_TerminalFrame(benchmark::State& state, TerminalImages images, GraphicsMode mode, int columns,
                      int rows, int cellW, int cellH) {
  Framebuffer fb(mode);
  drawPicture(fb, 0, 0);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string frame = encodeTerminalFrame(fb, images, columns, rows, cellW, cellH);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  if (bytes == 0) state.SkipWithError("built without chafa");
  state.counters["frame_bytes"] = static_cast<double>(bytes);
  state.SetLabel(std::to_string(fb.width()) + "x" + std::to_string(fb.height()) + " on " +
                 std::to_string(columns) + "x" + std::to_string(rows) + " cells, encode only");
}
BENCHMARK_CAPTURE(BM_TerminalFrame, symbols_80x25, TerminalImages::kSymbols, GraphicsMode::kVga, 80, 25, 8, 16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFrame, sixel_1024x768, TerminalImages::kSixel, GraphicsMode::k8514High, 110, 42,
                  10, 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFrame, kitty_1024x768, TerminalImages::kKitty, GraphicsMode::k8514High, 110, 42,
                  10, 20)
    ->Unit(benchmark::kMillisecond);

// The window: a full 1024x768 framebuffer shown once per iteration, as a pan
// shows it (the picture moved and redrawn, then presented), and the present
// alone. Under Xvfb the renderer is SDL's software one.
// One private X server for the whole run, when no display is set.
bool haveDisplay(benchmark::State& state) {
  static std::unique_ptr<test::XvfbDisplay> xvfb;
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    if (!xvfb) xvfb = std::make_unique<test::XvfbDisplay>();
    if (xvfb->display.empty()) {
      state.SkipWithError("no display and no Xvfb");
      return false;
    }
    setenv("DISPLAY", xvfb->display.c_str(), 1);
  }
  return true;
}

void BM_WindowFrame(benchmark::State& state, bool redraw) {
  if (!haveDisplay(state)) return;
  Framebuffer fb(GraphicsMode::k8514High);
  drawPicture(fb, 0, 0);
  auto window = openWindowPresenter(fb);
  if (!window) {
    state.SkipWithError("the window does not open (built without SDL2?)");
    return;
  }
  int pan = 0;
  for (auto _ : state) {
    if (redraw) drawPicture(fb, pan, pan / 2);
    pan = (pan + 8) % 512;
    window->present();
  }
  window->close();
  window.reset();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel(redraw ? "1024x768: redraw 3000 strokes + present (frames/s)" : "1024x768: present (frames/s)");
}
// What polling the keyboard after every plot command costs a drawing in the
// window (the display interpreter's loop): one call of keyWaiting.
void BM_WindowKeyPoll(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  Framebuffer fb(GraphicsMode::k8514High);
  auto window = openWindowPresenter(fb);
  if (!window) {
    state.SkipWithError("the window does not open (built without SDL2?)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(window->keyWaiting());
  window->close();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_WindowKeyPoll);

BENCHMARK_CAPTURE(BM_WindowFrame, present, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowFrame, redraw_and_present, true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngWrite(benchmark::State& state) {
  Framebuffer fb(GraphicsMode::k8514High);
  drawPicture(fb, 0, 0);
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kestrova_bench_XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = dir + "/frame.png";
  for (auto _ : state) {
    if (writePng(fb, path) != 1) state.SkipWithError("PNG not written");
  }
  unlink(path.c_str());
  rmdir(dir.c_str());
  state.SetLabel("1024x768 to disk, fsync and rename included");
}
BENCHMARK(BM_PngWrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova

BENCHMARK_MAIN();
