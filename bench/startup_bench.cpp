// What a user waits for before the program does anything: the real program
// started on a tiny plot and run to its exit, for the command-line runs
// (`--version`, `-D`, `--info`, `-P` to a pseudo-terminal standing in for the
// plotter's line), timed from the spawn to the exit, with the peak resident
// memory of the program's process. Beside them the floor: /bin/true spawned
// and waited for in the same way.
//
//   startup_bench [benchmark options]
//
// Counters: min_ms and median_ms of the runs, peak_rss_MB (the largest of
// the runs), floor_ms (the median of /bin/true); for -P line_ms, the time
// the line takes to carry its plot, which the send waits for.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

using kestrova::bench::median;
using kestrova::bench::Outcome;
using kestrova::bench::runCommand;

const std::string kDirectory = KESTROVA_BENCH_DIR;
constexpr int kRuns = 40;

// One run of `args` without a terminal, HOME in the benchmark's directory
// (no settings of the user's own).
Outcome run(const std::vector<std::string>& args) {
  return runCommand(args, false, {"HOME=" + kDirectory + "/startup-home"});
}

double floorMilliseconds() {
  static double measured = -1;
  if (measured < 0) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) times.push_back(run({"/bin/true"}).seconds * 1e3);
    measured = median(times);
  }
  return measured;
}

std::string plotOf(const char* name, const char* text) {
  const std::string path = kDirectory + "/" + name;
  mkdir(kDirectory.c_str(), 0755);
  mkdir((kDirectory + "/startup-home").c_str(), 0755);
  FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return path;
}

std::string tinyPlot() {
  return plotOf("startup_tiny.plt", "IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;SP0;");
}

// The send waits until the line has carried the plot: the fewer bytes, the
// less of that time in the figure (it is given as line_ms).
constexpr const char* kSentPlot = "IN;SP0;";

void measure(benchmark::State& state, const std::vector<std::string>& args, int expectedStatus) {
  std::vector<double> times;
  double peak = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const Outcome o = run(args);
      if (o.status != expectedStatus) {
        state.SkipWithError(("exit status " + std::to_string(o.status)).c_str());
        return;
      }
      times.push_back(o.seconds * 1e3);
      peak = std::max(peak, o.peakMegabytes);
    }
    state.SetIterationTime(median(times) / 1e3);
  }
  std::sort(times.begin(), times.end());
  state.counters["min_ms"] = times.front();
  state.counters["median_ms"] = median(times);
  state.counters["peak_rss_MB"] = peak;
  state.counters["floor_ms"] = floorMilliseconds();
}

void BM_Version(benchmark::State& s) { measure(s, {KESTROVA_EXE, "--version"}, 0); }

void BM_Translate(benchmark::State& s) {
  measure(s, {KESTROVA_EXE, "-D", "--force", tinyPlot()}, 0);
}

void BM_Report(benchmark::State& s) { measure(s, {KESTROVA_EXE, "--info", tinyPlot()}, 0); }

// -P to a pseudo-terminal: a thread reads the plotter's side and throws it away.
void BM_Send(benchmark::State& s) {
  int master = -1, slave = -1;
  struct termios raw {};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    s.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string device = ttyname(slave);
  bool done = false;
  std::thread reader([&] {
    char buffer[4096];
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) {
      struct pollfd p {
        master, POLLIN, 0
      };
      if (poll(&p, 1, 50) > 0 && read(master, buffer, sizeof buffer) < 0) break;
    }
  });
  measure(s,
          {KESTROVA_EXE, "--port", device, "--baud", "38400", "--protocol", "blind", "-P",
           plotOf("startup_sent.plt", kSentPlot)},
          0);
  s.counters["line_ms"] = static_cast<double>(std::strlen(kSentPlot)) * 10 * 1000 / 38400;
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  reader.join();
  close(slave);
  close(master);
}

}  // namespace

BENCHMARK(BM_Version)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Send)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
