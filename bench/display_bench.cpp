// Drawing speed of the display: one full redraw of a generated plot into the
// framebuffer, as every pan and zoom of the viewer does it (clear, rewind,
// interpret the whole file from the page cache), for a 1 MB plot and for the
// 50 MB tiled plot of the translation benchmarks, at the initial view and
// zoomed in, until the picture is whole (the drawing threads finished). These
// are in-memory figures: the presenter's cost of showing the picture comes on
// top (at most a few times a second during a drawing, and once at its end).
// Panning as a user gets it: pan steps of the viewer on the 1 MB plot in the
// SDL window (under a private Xvfb when no display is set), each the arrow
// key's view change, the viewer's own redraw for it (drawView: the display
// list taken again at the new pan once the first step has recorded it, the
// keyboard polled between steps as the viewer polls it) and the picture
// presented; in steps per second (60 a second is one a frame), with the
// drawing's and the present's share of a step beside them, and the list's
// size. BM_PanSteps1MBFullRedraw is the same without the list: the whole plot
// interpreted at every step.
// Beside them, the whole program: `kestrova --png` on the same plots (start,
// drawing, PNG written through a synced temporary file), with a floor of
// reading the plot and writing and syncing a file of the PNG's size, and
// `hp2xx -m png` as the peer where it is installed, each run after every run
// of kestrova (min and median counters).
// Each of these also runs on a real program's plot, the fills drawing
// (pstoedit's HP-GL of overlapping filled shapes and lettering, made by the
// build), 1 MB of it and the tiled size, repeated in place: "Fills" in the name.
//
//   display_bench [--size=MB] [--line-threads=N] [benchmark options]
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "../tests/xvfb_display.h"

#include "core/error_report.h"
#include "core/settings_record.h"
#include "display/display_interpreter.h"
#include "display/display_list.h"
#include "display/graphics_startup.h"
#include "display/view_arithmetic.h"
#include "hpgl_generator.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "platform/graphics/headless_presenter.h"
#include "platform/graphics/presenter.h"
#include "platform/textwin/key_reader.h"

namespace {

using namespace kestrova;

int gTiledMegabytes = 50;
int gLineThreads = 0;  // 0: the framebuffer's own choice
const std::string kDirectory = KESTROVA_BENCH_DIR;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

// The plot of about `megabytes` MB (the translation benchmarks' generator and
// seed, or the fills drawing repeated), made once per run.
std::string plotFile(int megabytes, bool fills = false) {
  const std::string path =
      kDirectory + "/tiled" + std::to_string(megabytes) + (fills ? "_fills.plt" : ".plt");
  // Made once per run of the benchmark: a plot left by an earlier build may
  // have been generated otherwise.
  static std::set<std::string> made;
  if (!made.insert(path).second) return path;
  mkdir(kDirectory.c_str(), 0755);
  const std::size_t bytes = static_cast<std::size_t>(megabytes) * 1000 * 1000;
  if (fills ? !bench::writeFillsFile(path, bytes) : !bench::writeHpglFile(path, bytes, 20261220u)) {
    std::fprintf(stderr, "display_bench: cannot write %s%s\n", path.c_str(),
                 fills ? " (was pstoedit there when the benchmarks were built?)" : "");
    std::exit(1);
  }
  return path;
}

// Full redraws of `megabytes` MB at zoom `zoom` (centred) in the VGA mode.
void redraw(benchmark::State& state, int megabytes, double zoom, bool fills = false) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  const std::string path = plotFile(megabytes, fills);
  PlotStream stream;
  if (stream.open(path.c_str()) != 1) {
    state.SkipWithError("cannot open the plot");
    return;
  }
  startOffscreenGraphics();
  if (gLineThreads > 0) graphicsScreen().setLineThreads(gLineThreads);
  state.SetLabel(std::to_string(graphicsScreen().lineThreads()) + " line threads");
  interpreter = InterpreterState{};
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  interpreter.zoom = zoom;
  interpreter.panX = static_cast<int32_t>(640 * (zoom - 1) / 2);
  interpreter.panY = static_cast<int32_t>(480 * (zoom - 1) / 2);
  for (auto _ : state) {
    clearView();
    stream.rewind();
    if (displayPlot(stream, nullptr) != kDisplayDone) {
      state.SkipWithError("the drawing failed");
      break;
    }
    // The drawing threads done: the picture whole.
    benchmark::DoNotOptimize(graphicsScreen().pixels());
  }
  const double bytes = static_cast<double>(stream.size());
  state.counters["MB/s"] =
      benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  closeGraphics();
}

// The display list's share of a pan step, in memory: the 1 MB plot zoomed in
// two times, drawn once into the list, then taken again at the four pans of
// the arrow keys in turn until the picture is whole.
void BM_Replay1MBZoomed2(benchmark::State& state) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  PlotStream stream;
  if (stream.open(plotFile(1).c_str()) != 1) {
    state.SkipWithError("cannot open the plot");
    return;
  }
  startOffscreenGraphics();
  if (gLineThreads > 0) graphicsScreen().setLineThreads(gLineThreads);
  state.SetLabel(std::to_string(graphicsScreen().lineThreads()) + " line threads");
  const ScreenExtent extent{graphicsScreen().maxX(), graphicsScreen().maxY()};
  interpreter = InterpreterState{};
  interpreter.screenWidth = extent.width;
  interpreter.screenHeight = extent.height;
  View view;
  applyViewKey('+', extent, view);
  DisplayList list;
  const int kPans[4] = {kKeyRight, kKeyDown, kKeyLeft, kKeyUp};
  int step = 0;
  for (auto _ : state) {
    interpreter.panX = view.panX;
    interpreter.panY = view.panY;
    interpreter.zoom = view.zoom;
    clearView();
    if (drawView(stream, list, nullptr) != kDisplayDone) {
      state.SkipWithError("the drawing failed");
      break;
    }
    benchmark::DoNotOptimize(graphicsScreen().pixels());
    applyViewKey(kPans[step++ % 4], extent, view);
  }
  state.counters["list_MB"] = static_cast<double>(list.bytes()) / 1e6;
  state.counters["steps"] = static_cast<double>(list.steps());
  closeGraphics();
}

void BM_Redraw1MB(benchmark::State& state) { redraw(state, 1, 1.0); }
void BM_Redraw1MBZoomed2(benchmark::State& state) { redraw(state, 1, 2.0); }
void BM_Redraw1MBZoomed8(benchmark::State& state) { redraw(state, 1, 8.0); }
void BM_RedrawTiled(benchmark::State& state) { redraw(state, gTiledMegabytes, 1.0); }
void BM_RedrawFills1MB(benchmark::State& state) { redraw(state, 1, 1.0, true); }
void BM_RedrawFillsTiled(benchmark::State& state) { redraw(state, gTiledMegabytes, 1.0, true); }

// The viewer's first drawing of the 50 MB plot: recorded into a display list
// until the list outgrows its limit, then drawn on without it.
void BM_RedrawTiledRecorded(benchmark::State& state) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  PlotStream stream;
  if (stream.open(plotFile(gTiledMegabytes).c_str()) != 1) {
    state.SkipWithError("cannot open the plot");
    return;
  }
  startOffscreenGraphics();
  interpreter = InterpreterState{};
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  for (auto _ : state) {
    DisplayList list;
    clearView();
    if (drawView(stream, list, nullptr) != kDisplayDone) {
      state.SkipWithError("the drawing failed");
      break;
    }
    benchmark::DoNotOptimize(graphicsScreen().pixels());
  }
  closeGraphics();
}

int64_t monotonicNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The viewer's look for keys during a drawing: the clock read every 32nd
// command, the presenter asked at most every 10 ms.
struct ViewerKeys : DisplayKeys {
  Presenter* presenter = nullptr;
  int64_t last = 0;
  unsigned polls = 0;
  int pollKey() override {
    if (++polls % 32 != 0) return 0;
    const int64_t now = monotonicNanoseconds();
    if (now - last < 10 * 1000 * 1000) return 0;
    last = now;
    return presenter->pollKeyNow();
  }
  void showDrawingHelp() override {}
};

// A display for the window: the one set, else a private Xvfb for the run.
bool haveDisplay() {
  static std::unique_ptr<test::XvfbDisplay> xvfb;
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return true;
  if (!xvfb) xvfb = std::make_unique<test::XvfbDisplay>();
  if (xvfb->display.empty()) return false;
  setenv("DISPLAY", xvfb->display.c_str(), 1);
  return true;
}

// Pan steps in the window on the 1 MB plot zoomed in two times: right, down,
// left, up, round and round, each a full viewer step.
void panSteps(benchmark::State& state, bool withList, bool fills = false) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  if (!haveDisplay()) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  settings = builtInDefaults();
  const std::string path = plotFile(1, fills);
  PlotStream stream;
  if (stream.open(path.c_str()) != 1) {
    state.SkipWithError("cannot open the plot");
    return;
  }
  setenv("KESTROVA_GRAPHICS", "window", 1);
  if (startGraphics() != 1 || graphicsPresenter()->kind() != PresenterKind::kWindow) {
    closeGraphics();
    state.SkipWithError("the window does not open (built without SDL2?)");
    return;
  }
  Framebuffer& fb = graphicsScreen();
  if (gLineThreads > 0) fb.setLineThreads(gLineThreads);
  const ScreenExtent extent{fb.maxX(), fb.maxY()};
  interpreter = InterpreterState{};
  interpreter.screenWidth = extent.width;
  interpreter.screenHeight = extent.height;
  ViewerKeys keys;
  keys.presenter = graphicsPresenter();
  View view;
  applyViewKey('+', extent, view);
  const int kPans[4] = {kKeyRight, kKeyDown, kKeyLeft, kKeyUp};
  int step = 0;
  int64_t drawing = 0, presenting = 0;  // nanoseconds
  DisplayList list(withList ? DisplayList::kDefaultLimitBytes : 0);
  for (auto _ : state) {
    applyViewKey(kPans[step++ % 4], extent, view);
    interpreter.panX = view.panX;
    interpreter.panY = view.panY;
    interpreter.zoom = view.zoom;
    clearView();
    keys.last = monotonicNanoseconds();
    const int64_t t0 = monotonicNanoseconds();
    if (drawView(stream, list, &keys) != kDisplayDone) {
      state.SkipWithError("the drawing failed");
      break;
    }
    const int64_t t1 = monotonicNanoseconds();
    graphicsPresenter()->present();
    const int64_t t2 = monotonicNanoseconds();
    drawing += t1 - t0;
    presenting += t2 - t1;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(fb.lineThreads()) + " line threads, 640x480 window");
  const double steps = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["draw_ms"] = static_cast<double>(drawing) / 1e6 / steps;
  state.counters["present_ms"] = static_cast<double>(presenting) / 1e6 / steps;
  state.counters["list_MB"] = static_cast<double>(list.bytes()) / 1e6;
  closeGraphics();
  unsetenv("KESTROVA_GRAPHICS");
}

// How soon Esc stops a drawing: the tiled plot drawn at the initial view, an
// Esc typed 200 ms into the drawing, the time from then until the drawing has
// stopped (the drawing threads done with what they had). The headless
// presenter stands in for the window with its polls counted as dear, so that
// the presenter paces them as it paces a window's.
void BM_EscDuringTiledDrawing(benchmark::State& state) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  const std::string path = plotFile(gTiledMegabytes);
  PlotStream stream;
  if (stream.open(path.c_str()) != 1) {
    state.SkipWithError("cannot open the plot");
    return;
  }
  setenv("KESTROVA_GRAPHICS", "headless", 1);
  if (startGraphics() != 1) {
    state.SkipWithError("no graphics");
    return;
  }
  Framebuffer& fb = graphicsScreen();
  if (gLineThreads > 0) fb.setLineThreads(gLineThreads);
  interpreter = InterpreterState{};
  interpreter.screenWidth = fb.maxX();
  interpreter.screenHeight = fb.maxY();
  setHeadlessPollsDear(true);
  ViewerKeys keys;
  keys.presenter = graphicsPresenter();
  constexpr int kDelayMs = 200;
  double worst = 0;
  for (auto _ : state) {
    clearGraphicsScript();
    DisplayList list(0);
    clearView();
    stream.rewind();
    keys.last = monotonicNanoseconds();
    const int64_t t0 = monotonicNanoseconds();
    scriptGraphicsKeyAfter(kDelayMs, kKeyEsc);
    drawView(stream, list, &keys);
    benchmark::DoNotOptimize(fb.pixels());  // waits for the drawing threads
    const int64_t t1 = monotonicNanoseconds();
    const int64_t due = t0 + int64_t{kDelayMs} * 1000000;
    if (t1 < due) {
      state.SkipWithError("the drawing ended before the key came");
      break;
    }
    const double seconds = static_cast<double>(t1 - due) / 1e9;
    worst = std::max(worst, seconds * 1e3);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_ms"] = worst;
  setHeadlessPollsDear(false);
  clearGraphicsScript();
  closeGraphics();
  unsetenv("KESTROVA_GRAPHICS");
}

void BM_PanSteps1MB(benchmark::State& state) { panSteps(state, true); }
void BM_PanSteps1MBFullRedraw(benchmark::State& state) { panSteps(state, false); }
void BM_PanStepsFills1MB(benchmark::State& state) { panSteps(state, true, true); }

double runSeconds(const std::string& command) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  const int status = std::system(command.c_str());
  clock_gettime(CLOCK_MONOTONIC, &b);
  if (status != 0) return -1.0;
  return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The real program: kestrova --png, with its floor and hp2xx beside it.
void wholeProgram(benchmark::State& state, int megabytes, bool fills = false) {
  const std::string plot = plotFile(megabytes, fills);
  const std::string png = kDirectory + "/out.png";
  const std::string kestrova = std::string(KESTROVA_EXE) + " --png " + png + " " + plot +
                               " </dev/null >/dev/null 2>&1";
  std::vector<double> own, floors, peers;
  const bool haveHp2xx = std::system("command -v hp2xx >/dev/null 2>&1") == 0;
  for (auto _ : state) {
    const double t = runSeconds(kestrova);
    if (t < 0) {
      state.SkipWithError("kestrova --png failed");
      return;
    }
    state.SetIterationTime(t);
    own.push_back(t);
    // The floor: the plot read and as many bytes as the PNG holds written and synced.
    struct stat st;
    const long pngBytes = stat(png.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    floors.push_back(runSeconds("cat " + plot + " >/dev/null && dd if=/dev/zero of=" + kDirectory +
                                "/floor.bin bs=" + std::to_string(std::max(pngBytes, 1L)) +
                                " count=1 conv=fsync status=none"));
    if (haveHp2xx) {
      peers.push_back(runSeconds("hp2xx -q -m png -f " + kDirectory + "/peer.png " + plot +
                                 " >/dev/null 2>&1"));
      // hp2xx starts a picture of its own for every page it finds (peer.1.png, ...).
      for (int page = 1; page < 1000; ++page)
        if (unlink((kDirectory + "/peer." + std::to_string(page) + ".png").c_str()) != 0) break;
    }
  }
  if (own.empty()) return;
  std::vector<double> floorRatio, peerRatio;
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (floors[i] > 0) floorRatio.push_back(own[i] / floors[i]);
    if (haveHp2xx && peers[i] > 0) peerRatio.push_back(peers[i] / own[i]);
  }
  state.counters["min_s"] = *std::min_element(own.begin(), own.end());
  state.counters["median_s"] = median(own);
  state.counters["x_floor_median"] = median(floorRatio);
  if (!peerRatio.empty()) {
    state.counters["peer_x_median"] = median(peerRatio);
    state.counters["peer_median_s"] = median(peers);
  }
}

void BM_WholeProgramPng1MB(benchmark::State& state) { wholeProgram(state, 1); }
void BM_WholeProgramPngTiled(benchmark::State& state) { wholeProgram(state, gTiledMegabytes); }
void BM_WholeProgramPngFills1MB(benchmark::State& state) { wholeProgram(state, 1, true); }
void BM_WholeProgramPngFillsTiled(benchmark::State& state) {
  wholeProgram(state, gTiledMegabytes, true);
}

}  // namespace

BENCHMARK(BM_Redraw1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1MBZoomed2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1MBZoomed8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay1MBZoomed2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawTiled)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedrawTiledRecorded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EscDuringTiledDrawing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_PanSteps1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PanSteps1MBFullRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WholeProgramPng1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_WholeProgramPngTiled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_RedrawFills1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawFillsTiled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PanStepsFills1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WholeProgramPngFills1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WholeProgramPngFillsTiled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--size=", 7) == 0) gTiledMegabytes = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--line-threads=", 15) == 0) gLineThreads = std::atoi(argv[i] + 15);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
