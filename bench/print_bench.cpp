// Speed of the screen dump as the user gets it: a 1024x768 screen (8514 High)
// with a drawing on it, dumped through the installed printer's codes to
// KESTRV.PRN in a directory on disk, temporary file, sync and rename
// included; beside it the floor, the same number of bytes written through
// the same temporary-file path. Args: printer record in KESTRV.PDL (0 = the
// default FX-85), orientation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "display/screen_dump.h"
#include "platform/graphics/framebuffer.h"
#include "platform/system/temp_output.h"

namespace kestrova {
namespace {

// A plot-like screen: a frame, a rosette of lines and circles, text.
void drawScreen(Framebuffer& fb) {
  fb.setBkColor(0);
  fb.clearDevice();
  fb.setColor(15);
  fb.rectangle(10, 10, fb.maxX() - 10, fb.maxY() - 10);
  const int cx = fb.width() / 2, cy = fb.height() / 2;
  for (int i = 0; i < 180; ++i) {
    const double a = i * M_PI / 90;
    fb.setColor(1 + i % 15);
    fb.line(cx, cy, cx + static_cast<int>(350 * std::cos(a)), cy + static_cast<int>(350 * std::sin(a)));
  }
  for (int r = 20; r < 370; r += 25) fb.circle(cx, cy, r);
  fb.outTextXY(20, 20, "KESTROVA SCREEN DUMP BENCHMARK");
}

struct InDirectory {
  char saved[4096] = {};
  std::string dir;
  InDirectory() {
    char tmpl[] = "/var/tmp/kestrova-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || getcwd(saved, sizeof saved) == nullptr || chdir(tmpl) != 0)
      std::abort();
    dir = tmpl;
  }
  ~InDirectory() {
    std::remove((dir + "/KESTRV.PRN").c_str());
    if (chdir(saved) != 0) std::abort();
    rmdir(dir.c_str());
  }
};

bool loadPrinter(int index) {
  if (index == 0) {
    settings = builtInDefaults();
    return true;
  }
  std::string lib = KESTROVA_EXE;
  lib = lib.substr(0, lib.rfind('/') + 1) + "KESTRV.PDL";
  std::FILE* f = std::fopen(lib.c_str(), "rb");
  if (f == nullptr) return false;
  const bool ok = std::fseek(f, 444L * index, SEEK_SET) == 0 &&
                  std::fread(&settings.printer, 1, 444, f) == 444;
  std::fclose(f);
  return ok;
}

void BM_DumpScreenToFile(benchmark::State& state) {
  if (!loadPrinter(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no KESTRV.PDL beside the benchmark");
    return;
  }
  InDirectory here;
  Framebuffer fb(GraphicsMode::k8514High);
  drawScreen(fb);
  for (auto _ : state) {
    if (!dumpScreenOn(fb, nullptr, {}, kPrinterPortFile, static_cast<int>(state.range(1))))
      state.SkipWithError("the dump failed");
  }
  std::FILE* f = std::fopen("KESTRV.PRN", "rb");
  long size = 0;
  if (f != nullptr) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetLabel(std::string(settings.printer.name, 24));
  settings = builtInDefaults();
}
BENCHMARK(BM_DumpScreenToFile)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({4, 0})
    ->Args({10, 0})
    ->Args({11, 0})
    ->Unit(benchmark::kMillisecond);

// The floor: the bytes of a default portrait dump written through the same
// temporary file, sync and rename, with no picture to turn into codes.
void BM_FloorWriteSameBytes(benchmark::State& state) {
  InDirectory here;
  const std::vector<uint8_t> bytes(51000, 0);
  for (auto _ : state) {
    TempOutput out;
    if (!openTempOutput(out, "KESTRV.PRN") ||
        std::fwrite(bytes.data(), 1, bytes.size(), out.stream) != bytes.size() ||
        !commitTempOutput(out))
      state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FloorWriteSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova

BENCHMARK_MAIN();
