// Arbitrary bytes as the emulation file KESTRV.EMU: the loader reads it whole,
// every definition it keeps must hold texts that fit their fields and pass the
// checks again, and each one's list row and file line must read back the same.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "emulation/emulation_file.h"
#include "emulation/plotter_selection.h"

namespace {

using namespace kestrova;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

std::string emulationPath;
int emulationFd = -1;

bool writeInput(const uint8_t* data, size_t size) {
  if (ftruncate(emulationFd, 0) != 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(emulationFd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

template <size_t N>
void expectEnded(const char (&field)[N]) {
  if (memchr(field, '\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  char name[] = "/tmp/kestrova_emulation_fuzz_XXXXXX";
  emulationFd = mkstemp(name);
  if (emulationFd < 0) std::abort();
  emulationPath = name;
  std::atexit([] { unlink(emulationPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(data, size)) std::abort();
  EmulationList list;
  const int count = loadEmulations(emulationPath, list);
  if (count != static_cast<int>(list.definitions.size())) std::abort();
  if (count > 0 && (list.current < 0 || list.current >= count)) std::abort();
  for (const PlotterDefinition& d : list.definitions) {
    expectEnded(d.model);
    expectEnded(d.interfaceLetter);
    expectEnded(d.paperSize);
    if (plotterRowText(d).size() != static_cast<size_t>(kPlotterRowWidth)) std::abort();
    // What the file would get for it on an append reads back the same.
    PlotterDefinition again;
    if (readEmulationLine(emulationLine(d), again) != nullptr) std::abort();
    if (std::memcmp(&again, &d, sizeof d) != 0) std::abort();
  }
  // The input's start as one line typed for a point of the range.
  int32_t x = 0, y = 0;
  const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  if (readCoordinatePair(text, x, y) > 2) std::abort();
  return 0;
}
