#include "platform/printkit/print_kit.h"

#include <cstring>

#include "platform/printkit/port_device.h"
#include "platform/printkit/spooler.h"
#include "platform/system/temp_output.h"

namespace kestrova {

namespace {

constexpr size_t kFlushSize = 64 * 1024;

// A file: written through a temporary file that takes the name only when the
// print is complete, so an earlier print is never half overwritten.
class FileDevice : public PrintDevice {
 public:
  bool open(const std::string& path) { return openTempOutput(out_, path); }
  bool write(const uint8_t* data, size_t size) override {
    return out_.stream != nullptr && std::fwrite(data, 1, size, out_.stream) == size;
  }
  bool finish(bool complete) override {
    if (complete) return commitTempOutput(out_);
    discardTempOutput(out_);
    return true;
  }

 private:
  TempOutput out_;
};

}  // namespace

bool isPrinterPortName(const std::string& d) {
  return d == "LPT1" || d == "LPT2" || d == "COM1" || d == "COM2" || d == "COM3" || d == "COM4";
}

PrintKit::PrintKit() = default;

PrintKit::~PrintKit() {
  if (isOpen()) closeOutput(0);
}

void PrintKit::usePrinterDefinitions(const uint8_t* records, int count) {
  records_.assign(records, records + (count > 0 ? static_cast<size_t>(count) * kPrinterRecordSize : 0));
}

bool PrintKit::openDevice(std::unique_ptr<PrintDevice> device, int printerNumber) {
  if (isOpen()) closeOutput(0);
  const size_t count = records_.size() / kPrinterRecordSize;
  if (device == nullptr || printerNumber < 1 || static_cast<size_t>(printerNumber) > count)
    return false;
  const uint8_t* r = &records_[static_cast<size_t>(printerNumber - 1) * kPrinterRecordSize];
  record_.assign(r, r + kPrinterRecordSize);
  fields_ = decodePrinterFields(record_.data());
  device_ = std::move(device);
  failed_ = stopped_ = printed_ = false;
  buffer_.clear();
  PlaceholderValues values;
  values.horizontalDpi = fields_.horizontalDpi;
  values.verticalDpi = fields_.verticalDpi;
  values.passes = fields_.passCount;
  sendSequence(kSlotOpen, values);
  flush();
  return true;
}

bool PrintKit::openOutput(const std::string& device, int printerNumber) {
  if (printerNumber < 1 || static_cast<size_t>(printerNumber) > records_.size() / kPrinterRecordSize)
    return false;
  if (isPrinterPortName(device)) return openDevice(openPrinterPort(device), printerNumber);
  auto file = std::make_unique<FileDevice>();
  if (!file->open(device)) return false;
  return openDevice(std::move(file), printerNumber);
}

bool PrintKit::openSpooler(const std::string& queue, int printerNumber) {
  if (isOpen()) closeOutput(0);
  const size_t count = records_.size() / kPrinterRecordSize;
  if (printerNumber < 1 || static_cast<size_t>(printerNumber) > count) return false;
  if (!spoolerReachable(queue)) return false;
  const uint8_t* r = &records_[static_cast<size_t>(printerNumber - 1) * kPrinterRecordSize];
  record_.assign(r, r + kPrinterRecordSize);
  fields_ = decodePrinterFields(record_.data());
  spooler_ = true;
  queue_ = queue;
  failed_ = stopped_ = printed_ = false;
  return true;
}

void PrintKit::send(const uint8_t* data, size_t size) {
  buffer_.insert(buffer_.end(), data, data + size);
  if (buffer_.size() >= kFlushSize) flush();
}

void PrintKit::flush() {
  if (buffer_.empty()) return;
  if (device_ == nullptr || !device_->write(buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
}

void PrintKit::sendSequence(int slot, const PlaceholderValues& values) {
  std::vector<uint8_t> bytes;
  appendSequence(bytes, record_.data(), slot, values);
  send(bytes.data(), bytes.size());
}

void PrintKit::sendData(const std::vector<uint8_t>& data) {
  if (fields_.doubledByte == 0) {
    send(data.data(), data.size());
    return;
  }
  for (uint8_t b : data) {
    buffer_.push_back(b);
    if (b == fields_.doubledByte) buffer_.push_back(b);
  }
  if (buffer_.size() >= kFlushSize) flush();
}

int PrintKit::printScreen(const PixelSource& picture) {
  if (spooler_) return printToSpooler(picture);
  if (device_ == nullptr) return 0;
  PaperRaster raster(picture, paperColour_, horizontalFactor_, verticalFactor_, landscape_);
  RasterEncoder encoder(raster, fields_);
  const int32_t total = encoder.lineCount();
  printed_ = true;
  RasterLine line;
  line.values.lines = total;
  line.values.horizontalDpi = fields_.horizontalDpi;
  line.values.verticalDpi = fields_.verticalDpi;
  line.values.passes = fields_.passCount;
  sendSequence(kSlotImageStart, line.values);
  bool stop = progress_ && progress_(0, total) == 1;
  for (int32_t i = 0; i < total && !stop && !failed_; ++i) {
    encoder.encode(i, line);
    sendSequence(kSlotLineStart, line.values);
    sendData(line.data);
    sendSequence(kSlotLineEnd, line.values);
    if (progress_ && progress_(i + 1, total) == 1) stop = true;
  }
  // A stopped print still ends its graphics, so the printer is not left
  // taking text as dots.
  sendSequence(kSlotImageEnd, line.values);
  flush();
  if (stop) stopped_ = true;
  return stop || failed_ ? 0 : 1;
}

int PrintKit::printToSpooler(const PixelSource& picture) {
  PaperRaster raster(picture, paperColour_, horizontalFactor_, verticalFactor_, landscape_);
  printed_ = true;
  int result = writeSpoolerImage(raster, fields_.horizontalDpi, fields_.verticalDpi, progress_,
                                 spoolImage_);
  if (result == 0) stopped_ = true;
  if (result < 0) failed_ = true;
  return result > 0 ? 1 : 0;
}

bool PrintKit::closeOutput(int afterPage) {
  bool ok = true;
  if (spooler_) {
    ok = !failed_;
    if (printed_ && !stopped_ && !failed_)
      ok = submitSpoolerImage(queue_, spoolImage_, fields_.horizontalDpi);
    discardSpoolerImage(spoolImage_);
    spooler_ = false;
  } else if (device_ != nullptr) {
    PlaceholderValues values;
    values.horizontalDpi = fields_.horizontalDpi;
    values.verticalDpi = fields_.verticalDpi;
    values.passes = fields_.passCount;
    if (afterPage != 0 && printed_) sendSequence(kSlotPageEnd, values);
    sendSequence(kSlotClose, values);
    flush();
    ok = !failed_;
    if (!device_->finish(!failed_ && !stopped_)) ok = false;
    device_.reset();
  }
  printed_ = stopped_ = failed_ = false;
  return ok;
}

}  // namespace kestrova
