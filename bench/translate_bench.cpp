// Translation speed in memory: a generated HPGL file of more than 50 MB
// translated to ASCII and to binary DXF (and to a zoomed plot), in MB of input
// per second, with the peak memory of the process, which must not grow with
// the file. The interpreter and the writers alone: no progress window, no
// keyboard, the output to /dev/null (no disk, no sync, no rename). What a
// user gets is whole_program_bench's figure.
//
//   translate_bench [--size=MB] [benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/dxf_writer.h"
#include "translate/output_sink.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace {

using namespace kestrova;

std::size_t gMegabytes = 60;
std::string gPath;
int64_t gSize = 0;

// A plot as plotting programs write it: pen-up moves, polylines of a few to a
// few dozen points with coordinates of up to five digits, and now and then a
// pen change, a line type, a circle or a label. Written in pieces, never held whole.
void generatePlot() {
  char name[] = "/tmp/kestrova-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  gPath = name;
  FILE* f = fdopen(fd, "wb");
  std::fputs("IN;SC0,10000,0,7500;SP1;LT;\n", f);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  const int64_t target = static_cast<int64_t>(gMegabytes) * 1000 * 1000;
  int64_t written = 0;
  char line[512];
  while (written < target) {
    int n = std::snprintf(line, sizeof line, "PU;PA%u,%u;PD;PA", next(10000), next(7500));
    std::fputs(line, f);
    written += n;
    const uint32_t points = 2 + next(30);
    for (uint32_t i = 0; i < points; ++i) {
      n = std::snprintf(line, sizeof line, i + 1 < points ? "%u,%u," : "%u,%u;\n", next(10000),
                        next(7500));
      std::fputs(line, f);
      written += n;
    }
    switch (next(64)) {
      case 0:
        n = std::snprintf(line, sizeof line, "SP%u;", 1 + next(8));
        break;
      case 1:
        n = std::snprintf(line, sizeof line, "LT%u,2;", next(7));
        break;
      case 2:
        n = std::snprintf(line, sizeof line, "CI%u;", 10 + next(500));
        break;
      case 3:
        n = std::snprintf(line, sizeof line, "LBLabel %u\x03", next(100000));
        break;
      default:
        n = 0;
        line[0] = 0;
    }
    std::fputs(line, f);
    written += n;
  }
  std::fclose(f);
  gSize = written + 28;
}

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void translateFile(benchmark::State& state, bool binary, TranslationOutput output, bool zoom) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  settings.binaryDxf = binary ? 1 : 0;
  int devNull = open("/dev/null", O_WRONLY);
  uint64_t outputBytes = 0;
  for (auto _ : state) {
    PlotStream stream;
    if (stream.open(gPath.c_str()) != 1) {
      state.SkipWithError("cannot open the generated plot");
      break;
    }
    OutputSink sink(devNull);
    interpreter = InterpreterState{};
    interpreter.screenWidth = interpreter.screenHeight = 1;
    TranslationRun run;
    run.output = output;
    run.zoom = zoom;
    run.out = &sink;
    prepareTranslation(run);
    if (output == TranslationOutput::kDxf) {
      setDxfOutput(&sink);
      writePrologue(run.fit.range.lowX, run.fit.range.highX);
    }
    if (zoom) {
      interpreter.clipXMin = 2000;
      interpreter.clipYMin = 1500;
      interpreter.clipXMax = 6000;
      interpreter.clipYMax = 5000;
    }
    if (interpretTranslation(stream, run) != kTranslationCompleted) {
      state.SkipWithError("the translation did not complete");
      break;
    }
    if (output == TranslationOutput::kDxf) {
      setDxfOutput(&sink);
      writeEpilogue();
      setDxfOutput(nullptr);
    }
    sink.flush();
    outputBytes = sink.bytesTaken();
  }
  close(devNull);
  state.SetBytesProcessed(state.iterations() * gSize);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(gSize) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["input_MB"] = static_cast<double>(gSize) / 1e6;
  state.counters["output_MB"] = static_cast<double>(outputBytes) / 1e6;
  state.counters["peak_rss_MB"] = peakMegabytes();
  state.SetLabel("in memory: no hooks, output to /dev/null");
}

void BM_TranslateToAsciiDxf(benchmark::State& state) {
  translateFile(state, false, TranslationOutput::kDxf, false);
}
void BM_TranslateToBinaryDxf(benchmark::State& state) {
  translateFile(state, true, TranslationOutput::kDxf, false);
}
void BM_TranslateToZoomedPlot(benchmark::State& state) {
  translateFile(state, false, TranslationOutput::kPlot, true);
}

BENCHMARK(BM_TranslateToAsciiDxf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TranslateToBinaryDxf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TranslateToZoomedPlot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0) {
      gMegabytes = std::strtoul(argv[i] + 7, nullptr, 10);
      if (gMegabytes == 0) gMegabytes = 1;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  generatePlot();
  std::printf("generated plot: %.1f MB\n", static_cast<double>(gSize) / 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(gPath.c_str());
  return 0;
}
