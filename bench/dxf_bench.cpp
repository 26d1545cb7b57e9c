// Speed of the DXF writer's hot path: formatting reals and writing LINE
// entities, against the C library's formatting and stdio writing they replace.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "translate/dxf_writer.h"
#include "translate/output_sink.h"

namespace kestrova {
namespace {

// Plotter coordinates of an A-size plot, the values a translation writes.
std::vector<int32_t> coordinates() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> d(0, 10720);
  std::vector<int32_t> v(1 << 16);
  for (int32_t& x : v) x = d(rng);
  return v;
}

void realsFormatted(benchmark::State& state, char* (*format)(double, char*)) {
  std::vector<int32_t> v = coordinates();
  const double f = 0.001f;
  char text[kFixedMaxLength + 8];
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    char* end = format(v[i++ & (v.size() - 1)] * f, text);
    bytes += static_cast<std::size_t>(end - text);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

char* formatWithSnprintf(double v, char* out) {
  return out + std::snprintf(out, kFixedMaxLength + 8, "%f", v);
}

void BM_FormatFixed(benchmark::State& state) {
  realsFormatted(state, formatFixed);
}
void BM_FormatSnprintf(benchmark::State& state) {
  realsFormatted(state, formatWithSnprintf);
}
BENCHMARK(BM_FormatFixed);
BENCHMARK(BM_FormatSnprintf);

// LINE entities through the writer into a sink on /dev/null (arg: 1 = binary).
void BM_WriteLine(benchmark::State& state) {
  settings = builtInDefaults();
  settings.binaryDxf = static_cast<uint8_t>(state.range(0));
  std::vector<int32_t> v = coordinates();
  int fd = open("/dev/null", O_WRONLY);
  uint64_t bytes = 0;
  {
    OutputSink sink(fd);
    setDxfOutput(&sink);
    std::size_t i = 0;
    for (auto _ : state) {
      writeLine(3, 0, v[i & 0xffff], v[(i + 1) & 0xffff], v[(i + 2) & 0xffff], v[(i + 3) & 0xffff]);
      i += 4;
    }
    sink.flush();
    bytes = sink.bytesTaken();
    setDxfOutput(nullptr);
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteLine)->Arg(0)->Arg(1);

// Fat lines: POLYLINE with two vertices, nine reals per stroke.
void BM_WriteFatLine(benchmark::State& state) {
  settings = builtInDefaults();
  settings.binaryDxf = static_cast<uint8_t>(state.range(0));
  std::vector<int32_t> v = coordinates();
  OutputSink sink = OutputSink::discarding();
  setDxfOutput(&sink);
  std::size_t i = 0;
  for (auto _ : state) {
    writeFatLine(3, 12, v[i & 0xffff], v[(i + 1) & 0xffff], v[(i + 2) & 0xffff],
                 v[(i + 3) & 0xffff]);
    i += 4;
  }
  sink.flush();
  setDxfOutput(nullptr);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytesTaken()));
}
BENCHMARK(BM_WriteFatLine)->Arg(0)->Arg(1);

// The same ASCII LINE entity written group by group with fprintf, as a
// stdio-based writer would: the baseline the writer is measured against.
void BM_WriteLineFprintf(benchmark::State& state) {
  std::vector<int32_t> v = coordinates();
  FILE* out = std::fopen("/dev/null", "wb");
  const double f = 0.001f;
  std::size_t i = 0;
  long bytes = 0;
  for (auto _ : state) {
    bytes += std::fprintf(out, "%3d\r\n%s\r\n", 0, "LINE");
    bytes += std::fprintf(out, "%3d\r\n%s\r\n", 6, "CONTINUOUS");
    bytes += std::fprintf(out, "%3d\r\n%s\r\n", 8, "3");
    bytes += std::fprintf(out, "%3d\r\n%lf\r\n", 10, v[i & 0xffff] * f);
    bytes += std::fprintf(out, "%3d\r\n%lf\r\n", 20, v[(i + 1) & 0xffff] * f);
    bytes += std::fprintf(out, "%3d\r\n%lf\r\n", 11, v[(i + 2) & 0xffff] * f);
    bytes += std::fprintf(out, "%3d\r\n%lf\r\n", 21, v[(i + 3) & 0xffff] * f);
    i += 4;
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteLineFprintf);

}  // namespace
}  // namespace kestrova

BENCHMARK_MAIN();
