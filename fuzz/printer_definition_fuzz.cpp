// Arbitrary bytes as a printer definition: the first 444 bytes are the record
// (hostile offsets, unended sequences, placeholders naming slots and values
// in every form, any mode letter and dot counts), the rest choose a small
// picture, the scale and the orientation. Every control sequence is expanded
// and the picture printed; nothing may read or write outside the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/printkit/print_kit.h"
#include "platform/printkit/printer_definition.h"
#include "platform/printkit/raster.h"

namespace {

using namespace kestrova;

struct CountingDevice : PrintDevice {
  size_t bytes = 0;
  bool write(const uint8_t*, size_t n) override {
    bytes += n;
    return true;
  }
  bool finish(bool) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(kPrinterRecordSize, 0);
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const uint8_t* rest = size > kPrinterRecordSize ? data + kPrinterRecordSize : nullptr;
  const size_t restSize = rest != nullptr ? size - kPrinterRecordSize : 0;
  auto pick = [&](size_t i, int modulo) { return i < restSize ? rest[i] % modulo : 0; };

  PlaceholderValues values;
  values.columns = 70000, values.bytesPerLine = -3, values.lines = 12345;
  for (int slot = -1; slot <= kSequenceSlots; ++slot) {
    std::vector<uint8_t> out;
    appendSequence(out, record.data(), slot, values);
    // However the slots name each other, one sequence stays a few kilobytes.
    if (out.size() > 4096 + 16) std::abort();
  }
  const PrinterFields fields = decodePrinterFields(record.data());
  if (fields.passCount != 1 && fields.passCount != 4) std::abort();

  // A picture of up to 48 x 48 pixels in up to four colours.
  const int w = 1 + pick(0, 48), h = 1 + pick(1, 48);
  PixelBitmap picture(w, h, 0);
  for (size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = static_cast<uint8_t>(pick(8 + i, 4));
  const int hf = pick(2, 64) * 60 - 60, vf = pick(3, 64) * 60 - 60;
  PrintKit kit;
  kit.usePrinterDefinitions(record.data(), 1);
  auto device = std::make_unique<CountingDevice>();
  if (!kit.openDevice(std::move(device), 1)) std::abort();
  kit.setOrientation(pick(4, 2));
  kit.setPaperColour(pick(5, 4));
  int calls = 0;
  const int stopAt = pick(6, 8) == 0 ? pick(7, 16) : -1;
  kit.setProgressCallback([&](int32_t done, int32_t total) {
    if (done < 0 || done > total) std::abort();
    return calls++ == stopAt ? 1 : 0;
  });
  kit.setScale(hf, vf);
  kit.printScreen(picture);
  kit.closeOutput(1);
  return 0;
}
