// Arbitrary bytes as the printer library KESTRV.PDL: the printer selection
// lists it on the headless screen and installs the record a few keys from the
// input's end choose; the installed definition, whatever it holds, then
// prints a small picture. Only whole records may ever be installed.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/printkit/print_kit.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "settings/printer_selection.h"

namespace {

using namespace kestrova;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

struct NullDevice : PrintDevice {
  bool write(const uint8_t*, size_t) override { return true; }
  bool finish(bool) override { return true; }
};

std::string libraryPath;
int libraryFd = -1;

bool writeInput(const uint8_t* data, size_t size) {
  if (ftruncate(libraryFd, 0) != 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(libraryFd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  char name[] = "/tmp/kestrova_pdl_fuzz_XXXXXX";
  libraryFd = mkstemp(name);
  if (libraryFd < 0) std::abort();
  libraryPath = name;
  startHeadlessScreen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  settings = builtInDefaults();
  changesMade = false;
  if (!writeInput(data, size)) return 0;
  clearScript();
  static const int kKeys[] = {kKeyDown, kKeyUp, kKeyPgDn, kKeyEnd, kKeyHome, kKeyRight};
  const size_t keys = size > 0 ? data[size - 1] % 8 : 0;
  for (size_t i = 0; i < keys && i + 2 <= size; ++i)
    scriptKeys({kKeys[data[size - 2 - i] % (sizeof kKeys / sizeof kKeys[0])]});
  scriptKeys({size % 5 == 0 ? kKeyEsc : kKeyEnter});
  const int installed = selectPrinterFrom(libraryPath);
  clearScript();
  const SettingsRecord defaults = builtInDefaults();
  if (installed == 0) {
    if (changesMade || std::memcmp(&settings.printer, &defaults.printer, sizeof defaults.printer) != 0)
      std::abort();
    return 0;
  }
  // The installed definition is one whole record of the input.
  bool found = false;
  for (size_t at = 0; at + sizeof settings.printer <= size && !found; at += sizeof settings.printer)
    found = std::memcmp(data + at, &settings.printer, sizeof settings.printer) == 0;
  if (!found || !changesMade) std::abort();

  PixelBitmap picture(24, 16, 0);
  for (int i = 0; i < 16; ++i) picture.at(i, i) = 3;
  PrintKit kit;
  kit.usePrinterDefinitions(reinterpret_cast<const uint8_t*>(&settings.printer), 1);
  if (!kit.openDevice(std::make_unique<NullDevice>(), 1)) std::abort();
  kit.setScale(1464, 878);
  kit.printScreen(picture);
  kit.closeOutput(1);
  return 0;
}
