// What a user gets from `kestrova -D`: the real program translating a
// generated plot on disk into a DXF file on disk, counters, synced output and
// rename included, timed from the spawn to the exit. Beside it, in the same
// run, the floor: `dd conv=fsync` writing as many bytes as the DXF holds to the
// same directory; and, where hp2xx is installed, `hp2xx -m dxf` on the same
// plot as the peer. Plots with pen widths (every stroke a POLYLINE) and
// without (LINEs), in ASCII and binary DXF, with and without a terminal (a
// pseudo-terminal that the benchmark reads, so the progress window is drawn);
// and a real program's plot, the fills drawing (pstoedit's HP-GL of filled
// shapes and lettering, made by the build) repeated to the size: written
// fresh and over an existing DXF, and into /dev/shm, where no disk stands
// between the program and its figure. For the fills plot `dd` and hp2xx run
// after every run of kestrova (hp2xx up to 6 MB of plot: its DXF of the
// fills is some 600 times the plot), and the counters give the min and median.
//
//   whole_program_bench [--size=MB ...] [benchmark options]
//
// Counters: input MB/s; x_floor = kestrova's time / dd's time for the same
// output size (1.0 is the disk's own pace); peer_x = hp2xx's time / kestrova's;
// peak_rss_MB of the kestrova process; for the fills plot also min_s and
// median_s of kestrova, and x_floor_median, peer_x_median of the runs paired.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hpgl_generator.h"
#include "program_run.h"


namespace {

using kestrova::bench::generateHpgl;
using kestrova::bench::median;
using kestrova::bench::now;
using kestrova::bench::Outcome;
using kestrova::bench::runCommand;

std::vector<int> gSizes;
constexpr double kPeerFillsMegabytes = 6;
const std::string kDirectory = KESTROVA_BENCH_DIR;

int64_t sizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

enum class Plot { kThin, kPenWidths, kFills };

// The plot "NAME.plt" of about `megabytes` MB, made once per run of the benchmark.
std::string plotFor(int megabytes, Plot kind) {
  const char* suffix = kind == Plot::kThin ? "_thin" : kind == Plot::kPenWidths ? "_pw" : "_fills";
  const std::string stem = kDirectory + "/tiled" + std::to_string(megabytes) + suffix;
  const std::string path = stem + ".plt";
  static std::map<std::string, bool> made;
  if (made[path]) return stem;
  mkdir(kDirectory.c_str(), 0755);
  if (kind == Plot::kFills) {
    if (!kestrova::bench::writeFillsFile(path, static_cast<std::size_t>(megabytes) * 1000 * 1000))
      return "";
    made[path] = true;
    return stem;
  }
  std::string text;
  generateHpgl(text, static_cast<std::size_t>(megabytes) * 1000 * 1000, 20261220u);
  if (kind == Plot::kPenWidths) {
    // Every pen a width, as CAD programs write them, after the opening IN (which
    // resets the widths): every stroke becomes a POLYLINE.
    std::string widths;
    for (int pen = 1; pen <= 8; ++pen) widths += "PW0.35," + std::to_string(pen) + ";";
    const std::size_t afterFirstLine = text.find('\n') + 1;
    text.insert(afterFirstLine, widths + "\r\n");
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "whole_program_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  made[path] = true;
  return stem;
}

// The floor: dd writing `bytes` bytes to the same directory and syncing them.
double floorSeconds(int64_t bytes, const std::string& directory = kDirectory) {
  const std::string out = directory + "/floor.bin";
  const int64_t blocks = (bytes + 1048575) / 1048576;
  Outcome dd = runCommand({"/bin/dd", "if=/dev/zero", "of=" + out, "bs=1M",
                           "count=" + std::to_string(blocks), "conv=fsync"},
                          false);
  unlink(out.c_str());
  return dd.status == 0 ? dd.seconds * static_cast<double>(bytes) / (blocks * 1048576.0) : 0;
}

// hp2xx on the same plot.
double hp2xxSeconds(const std::string& stem) {
  if (access("/usr/bin/hp2xx", X_OK) != 0) return 0;
  const std::string out = stem + "_hp2xx.dxf";
  Outcome peer =
      runCommand({"/usr/bin/hp2xx", "-q", "-m", "dxf", "-f", out, stem + ".plt"}, false);
  unlink(out.c_str());
  // hp2xx starts a file of its own for every page it finds (NAME.2.dxf, ...).
  for (int page = 2; page < 1000; ++page)
    if (unlink((stem + "_hp2xx." + std::to_string(page) + ".dxf").c_str()) != 0) break;
  return peer.status == 0 ? peer.seconds : 0;
}

// hp2xx once per plot (it is the slow one), for the generated plots.
double peerSeconds(const std::string& stem) {
  static std::map<std::string, double> measured;
  auto known = measured.find(stem);
  if (known != measured.end()) return known->second;
  return measured[stem] = hp2xxSeconds(stem);
}

struct Run {
  Plot plot = Plot::kThin;
  bool binary = false;
  bool terminal = false;
  bool replace = false;  // the DXF there already: the program replaces it
  bool shm = false;      // the DXF into /dev/shm
};

void translate(benchmark::State& state, Run how) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string stem = plotFor(megabytes, how.plot);
  if (stem.empty()) {
    state.SkipWithError("no fills drawing: pstoedit was not there when the benchmarks were built");
    return;
  }
  const std::string directory = how.shm ? std::string("/dev/shm") : kDirectory;
  const std::string dxf = how.shm ? directory + "/kestrova_bench.dxf" : stem + ".dxf";
  const double inputMegabytes = static_cast<double>(sizeOf(stem + ".plt")) / 1e6;
  std::vector<std::string> args = {KESTROVA_EXE, "-q", "--force", how.binary ? "--binary" : "--ascii",
                                   "-D",         stem};
  if (how.shm) {
    args.insert(args.end() - 2, "-o");
    args.insert(args.end() - 2, dxf);
  }
  const bool paired = how.plot == Plot::kFills;
  double total = 0, floorTotal = 0, peak = 0;
  std::vector<double> own, ratios, peers;
  int64_t outputBytes = 0;
  for (auto _ : state) {
    // The floor runs before kestrova every other time, so that neither is
    // always the one that finds the other's writes still going to the disk.
    const bool floorFirst = outputBytes > 0 && own.size() % 2 == 1;
    const double early = floorFirst ? floorSeconds(outputBytes, directory) : 0;
    if (!how.replace) unlink(dxf.c_str());
    const Outcome run = runCommand(args, how.terminal);
    if (run.status != 0) {
      state.SkipWithError("kestrova -D did not succeed");
      break;
    }
    outputBytes = sizeOf(dxf);
    const double floor = floorFirst ? early : floorSeconds(outputBytes, directory);
    state.SetIterationTime(run.seconds);
    total += run.seconds;
    floorTotal += floor;
    own.push_back(run.seconds);
    if (floor > 0) ratios.push_back(run.seconds / floor);
    // hp2xx hatches the fills at its own fine pitch: its DXF of the fills plot
    // is some 600 times the plot (3.4 GB of 5.7 MB), so it runs beside the
    // smaller plots only.
    if (paired && !how.binary && !how.terminal && !how.shm && !how.replace &&
        inputMegabytes <= kPeerFillsMegabytes) {
      const double peer = hp2xxSeconds(stem);
      if (peer > 0) peers.push_back(peer / run.seconds);
    }
    if (run.peakMegabytes > peak) peak = run.peakMegabytes;
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations == 0 || total == 0) return;
  const double mean = total / iterations;
  state.counters["input_MB"] = inputMegabytes;
  state.counters["output_MB"] = static_cast<double>(outputBytes) / 1e6;
  state.counters["MB/s"] = inputMegabytes / mean;
  state.counters["x_floor"] = floorTotal > 0 ? total / floorTotal : 0;
  state.counters["peak_rss_MB"] = peak;
  if (paired) {
    state.counters["min_s"] = *std::min_element(own.begin(), own.end());
    state.counters["median_s"] = median(own);
    state.counters["x_floor_median"] = median(ratios);
    if (!peers.empty()) state.counters["peer_x_median"] = median(peers);
  } else if (!how.terminal && !how.binary) {
    const double peer = peerSeconds(stem);
    if (peer > 0) state.counters["peer_x"] = peer / mean;
  }
  unlink(dxf.c_str());
}

void BM_AsciiDxf_PenWidths(benchmark::State& s) { translate(s, {Plot::kPenWidths}); }
void BM_BinaryDxf_PenWidths(benchmark::State& s) { translate(s, {Plot::kPenWidths, true}); }
void BM_AsciiDxf_Thin(benchmark::State& s) { translate(s, {Plot::kThin}); }
void BM_BinaryDxf_Thin(benchmark::State& s) { translate(s, {Plot::kThin, true}); }
void BM_AsciiDxf_PenWidths_InTerminal(benchmark::State& s) {
  translate(s, {Plot::kPenWidths, false, true});
}
void BM_AsciiDxf_Fills(benchmark::State& s) { translate(s, {Plot::kFills}); }
void BM_BinaryDxf_Fills(benchmark::State& s) { translate(s, {Plot::kFills, true}); }
void BM_AsciiDxf_Fills_Replaced(benchmark::State& s) {
  translate(s, {Plot::kFills, false, false, true});
}
void BM_AsciiDxf_Fills_Shm(benchmark::State& s) {
  translate(s, {Plot::kFills, false, false, false, true});
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int mb : gSizes) b->Arg(mb);
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0)
      gSizes.push_back(std::atoi(argv[i] + 7));
    else
      rest.push_back(argv[i]);
  }
  if (gSizes.empty()) gSizes = {5, 50};
  BENCHMARK(BM_AsciiDxf_PenWidths)->Apply(sizes);
  BENCHMARK(BM_BinaryDxf_PenWidths)->Apply(sizes);
  BENCHMARK(BM_AsciiDxf_Thin)->Apply(sizes);
  BENCHMARK(BM_BinaryDxf_Thin)->Apply(sizes);
  BENCHMARK(BM_AsciiDxf_PenWidths_InTerminal)->Apply(sizes);
  // The real plot: five runs, each with its dd (and hp2xx) beside it.
  const auto fives = [](benchmark::internal::Benchmark* b) {
    for (int mb : gSizes) b->Arg(mb);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  };
  BENCHMARK(BM_AsciiDxf_Fills)->Apply(fives);
  BENCHMARK(BM_BinaryDxf_Fills)->Apply(fives);
  BENCHMARK(BM_AsciiDxf_Fills_Replaced)->Apply(fives);
  BENCHMARK(BM_AsciiDxf_Fills_Shm)->Apply(fives);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
