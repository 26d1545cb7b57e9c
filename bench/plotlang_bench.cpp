// How fast the plot language core reads: a generated HPGL plot of 64 MB turned
// into mnemonics, numbers, labels and PE points (MB/s), the same for 64 MB of
// a real program's plot (the fills drawing, pstoedit's HP-GL: a command for
// every point), both from the page cache, and the PE decoder on its own
// (points per second).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "hpgl_generator.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "plotlang/polyline_encoded.h"

namespace kestrova {
namespace {

struct CountingOutput : PolylineOutput {
  long points = 0;
  int64_t sum = 0;
  void penSelected(int32_t) override {}
  bool pointReached(int32_t x, int32_t y, bool) override {
    ++points;
    sum += x ^ y;
    return true;
  }
};

// The generated plot lives in a temporary directory for the whole run.
class PlotFile {
 public:
  explicit PlotFile(bool fills = false) {
    const char* tmp = getenv("TMPDIR");
    dir_ = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kestrova_bench_XXXXXX";
    if (mkdtemp(dir_.data()) == nullptr) return;
    path_ = dir_ + "/big.plt";
    const bool written = fills ? bench::writeFillsFile(path_, 64u << 20)
                               : bench::writeHpglFile(path_, 64u << 20, 20240601u, &mix_);
    if (!written) path_.clear();
  }
  ~PlotFile() {
    if (!path_.empty()) unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  const bench::HpglMix& mix() const { return mix_; }

 private:
  std::string dir_, path_;
  bench::HpglMix mix_;
};

PlotFile& plotFile(bool fills = false) {
  static PlotFile generated, drawing(true);
  return fills ? drawing : generated;
}

// What an interpreter's loop asks of the reader, without drawing or writing.
void readWholePlot(PlotStream& s, CountingOutput& pe, long& pairsRead, double& sumRead) {
  const Dialect d = kHpgl;
  // Kept in locals (registers) while the loop runs, as an interpreter keeps
  // its own state, and handed back at the end.
  long pairs = 0;
  double sum = 0;
  while (!s.endOfFile()) {
    // The next command as the interpreters read it.
    Mnemonic m;
    if (readPairOrMnemonic(s, d, m)) {
      float x, y;
      readNumberPair(s, d, x, y);
      sum += x;
      sum += y;
      ++pairs;
    } else if (matches(m, d, kSlotPolylineEncoded)) {
      decodePeCommand(s, pe, false);
    } else if (matches(m, d, kSlotLabel)) {
      char text[128];
      readLabelText(s, interpreter.labelTerminator, text, 127);
    } else if (matches(m, d, kSlotSelectPen) || matches(m, d, kSlotCircle)) {
      if (!peekForTerminator(s, d)) sum += readNumber(s, d);
    } else if (matches(m, d, kSlotLineType)) {
      if (!peekForTerminator(s, d)) {
        sum += readNumber(s, d);
        if (!peekForTerminator(s, d)) sum += readNumber(s, d);
      }
    } else {
      findSlot(m, d);
    }
  }
  pairsRead = pairs;
  sumRead = sum;
}

void readPlotFile(benchmark::State& state, bool fills) {
  PlotFile& file = plotFile(fills);
  if (file.path().empty()) {
    state.SkipWithError("cannot write the generated plot");
    return;
  }
  int64_t bytes = 0;
  long pairs = 0;
  CountingOutput pe;
  for (auto _ : state) {
    PlotStream s;
    if (s.open(file.path().c_str()) != 1) {
      state.SkipWithError("cannot open the generated plot");
      return;
    }
    interpreter = InterpreterState{};
    interpreter.runMode = kRunPlotFile;
    resetInterpreterState(kHpgl);
    double sum = 0;
    pairs = 0;
    pe.points = 0;
    readWholePlot(s, pe, pairs, sum);
    benchmark::DoNotOptimize(sum);
    bytes += s.size();
  }
  state.SetBytesProcessed(bytes);
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["pe_points"] = static_cast<double>(pe.points);
}
void BM_ReadPlotFile(benchmark::State& state) { readPlotFile(state, false); }
void BM_ReadFillsPlotFile(benchmark::State& state) { readPlotFile(state, true); }
BENCHMARK(BM_ReadPlotFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReadFillsPlotFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DecodePolylineEncoded(benchmark::State& state) {
  // Blocks of 100 relative pairs each, as the generator writes them.
  std::string blocks;
  std::mt19937 rng(5);
  long pointsPerPass = 0;
  for (int b = 0; b < 2000; ++b) {
    blocks += ":";
    bench::appendPeNumber(blocks, 1 + b % 8);
    blocks += "<=";
    bench::appendPeNumber(blocks, 5000);
    bench::appendPeNumber(blocks, 4000);
    for (int i = 0; i < 100; ++i) {
      bench::appendPeNumber(blocks, static_cast<int32_t>(rng() % 801) - 400);
      bench::appendPeNumber(blocks, static_cast<int32_t>(rng() % 801) - 400);
    }
    blocks += ";";
    pointsPerPass += 101;
  }
  interpreter = InterpreterState{};
  interpreter.runMode = kRunPlotFile;
  resetInterpreterState(kHpgl);
  CountingOutput out;
  int64_t points = 0;
  for (auto _ : state) {
    PlotStream s;
    s.openMemory(blocks.data(), blocks.size());
    while (!s.endOfFile()) decodePeCommand(s, out, false);
    points += pointsPerPass;
  }
  benchmark::DoNotOptimize(out.sum);
  state.SetItemsProcessed(points);
  state.SetBytesProcessed(static_cast<int64_t>(blocks.size()) * state.iterations());
}
BENCHMARK(BM_DecodePolylineEncoded)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova

BENCHMARK_MAIN();
