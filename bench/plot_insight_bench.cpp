// The plot report and the pen-travel optimiser against the translation of the
// same file: a generated plot of 5 MB (about 100,000 short strokes) and the
// 50 MB tiled plot of the display benchmarks, each read from the page cache
// on one core. Counters: MB of input a second, the strokes (lifts) the
// report finds, the pen-up travel before and after the optimisation, and the
// peak memory of the process (which should follow the strokes, not the bytes).
//
//   plot_insight_bench [--size=MB] [benchmark options]
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "hpgl_generator.h"
#include "insight/pen_travel.h"
#include "insight/plot_report.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/dxf_writer.h"
#include "translate/output_sink.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace {

using namespace kestrova;

int gTiledMegabytes = 50;
const std::string kDirectory = KESTROVA_BENCH_DIR;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

// A 5 MB plot of about 100,000 short strokes as a drawing program exports
// them (a pen-up move, a polyline of one to four segments), in random order
// over the page, with now and then a pen change, a line type or a label.
std::string strokesFile() {
  const std::string path = kDirectory + "/strokes5.plt";
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  mkdir(kDirectory.c_str(), 0755);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "plot_insight_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  uint32_t seed = 424242;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  std::fputs("IN;SP1;LT;\n", f);
  long written = 0;
  while (written < 5000000) {
    const int x = static_cast<int>(next(10000)), y = static_cast<int>(next(7500));
    written += std::fprintf(f, "PU%d,%d;PD", x, y);
    const uint32_t points = 1 + next(4);
    for (uint32_t i = 0; i < points; ++i)
      written += std::fprintf(f, i + 1 < points ? "%d,%d," : "%d,%d;\n", x + static_cast<int>(next(200)) - 100,
                              y + static_cast<int>(next(200)) - 100);
    switch (next(200)) {
      case 0:
        written += std::fprintf(f, "SP%u;", 1 + next(8));
        break;
      case 1:
        written += std::fprintf(f, "LT%u;", next(3));
        break;
      case 2:
        written += std::fprintf(f, "LBK%u\x03", next(1000));
        break;
      default:
        break;
    }
  }
  std::fclose(f);
  return path;
}

// The plot of about `megabytes` MB that the display and whole-program
// benchmarks use too, made once.
std::string plotFile(int megabytes) {
  if (megabytes == 5) return strokesFile();
  const std::string path = kDirectory + "/tiled" + std::to_string(megabytes) + ".plt";
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  mkdir(kDirectory.c_str(), 0755);
  if (!bench::writeHpglFile(path, static_cast<std::size_t>(megabytes) * 1000 * 1000, 20261220u)) {
    std::fprintf(stderr, "plot_insight_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void setUp() {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  settings.plotterPort = 5;  // no serial transfer floor: the motion alone
}

void report(benchmark::State& state, int megabytes) {
  setUp();
  PlotStream stream;
  if (stream.open(plotFile(megabytes).c_str()) != 1) return state.SkipWithError("cannot open");
  PlotReport r;
  for (auto _ : state) {
    r = PlotReport{};
    reportPlot(stream, r);
    benchmark::DoNotOptimize(r.lifts);
  }
  state.SetBytesProcessed(state.iterations() * stream.size());
  state.counters["lifts"] = static_cast<double>(r.lifts);
  state.counters["pen_up_m"] = r.penUpTravel / r.unitsPerMillimetre / 1000.0;
  state.counters["estimated_min"] = r.estimatedSeconds / 60.0;
  state.counters["peak_MB"] = peakMegabytes();
}

void optimise(benchmark::State& state, int megabytes) {
  setUp();
  const std::string path = plotFile(megabytes);
  PlotStream stream;
  if (stream.open(path.c_str()) != 1) return state.SkipWithError("cannot open");
  for (auto _ : state) {
    OutputSink sink = OutputSink::discarding();
    optimisePlot(stream, sink, TravelOptions{});
    sink.flush();
    benchmark::DoNotOptimize(sink.bytesTaken());
  }
  state.SetBytesProcessed(state.iterations() * stream.size());
  state.counters["peak_MB"] = peakMegabytes();
  // What it saved, once outside the timing: the optimised plot read back.
  const std::string optimised = path + ".optimised";
  if (FILE* f = std::fopen(optimised.c_str(), "wb")) {
    {
      OutputSink sink(f);
      optimisePlot(stream, sink, TravelOptions{});
      sink.flush();
    }
    std::fclose(f);
  }
  PlotStream after;
  after.open(optimised.c_str());
  PlotReport a, b;
  reportPlot(stream, a);
  reportPlot(after, b);
  std::remove(optimised.c_str());
  state.counters["pen_up_m_before"] = a.penUpTravel / a.unitsPerMillimetre / 1000.0;
  state.counters["pen_up_m_after"] = b.penUpTravel / b.unitsPerMillimetre / 1000.0;
  state.counters["estimated_min_before"] = a.estimatedSeconds / 60.0;
  state.counters["estimated_min_after"] = b.estimatedSeconds / 60.0;
  state.counters["lifts_before"] = static_cast<double>(a.lifts);
  state.counters["lifts_after"] = static_cast<double>(b.lifts);
}

// The translation of the same file to ASCII DXF (thrown away), for scale.
void translate(benchmark::State& state, int megabytes) {
  setUp();
  PlotStream stream;
  if (stream.open(plotFile(megabytes).c_str()) != 1) return state.SkipWithError("cannot open");
  for (auto _ : state) {
    stream.rewind();
    OutputSink sink = OutputSink::discarding();
    interpreter = InterpreterState{};
    interpreter.screenWidth = interpreter.screenHeight = 1;
    TranslationRun run;
    run.out = &sink;
    prepareTranslation(run);
    setDxfOutput(&sink);
    writePrologue(run.fit.range.lowX, run.fit.range.highX);
    interpretTranslation(stream, run);
    setDxfOutput(&sink);
    writeEpilogue();
    setDxfOutput(nullptr);
    sink.flush();
  }
  state.SetBytesProcessed(state.iterations() * stream.size());
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_Report5MB(benchmark::State& state) { report(state, 5); }
void BM_Optimise5MB(benchmark::State& state) { optimise(state, 5); }
void BM_TranslateToDxf5MB(benchmark::State& state) { translate(state, 5); }
void BM_ReportTiled(benchmark::State& state) { report(state, gTiledMegabytes); }
void BM_OptimiseTiled(benchmark::State& state) { optimise(state, gTiledMegabytes); }
void BM_TranslateToDxfTiled(benchmark::State& state) { translate(state, gTiledMegabytes); }

}  // namespace

BENCHMARK(BM_Report5MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Optimise5MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TranslateToDxf5MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReportTiled)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OptimiseTiled)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TranslateToDxfTiled)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0) gTiledMegabytes = std::atoi(argv[i] + 7);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
