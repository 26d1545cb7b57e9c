#include "platform/printkit/print_kit.h"

#include <cerrno>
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
  bool open(const std::string& path) {
    path_ = path;
    return openTempOutput(out_, path);
  }
  bool write(const uint8_t* data, size_t size) override {
    if (out_.stream != nullptr && std::fwrite(data, 1, size, out_.stream) == size) return true;
    failed(errno);
    return false;
  }
  bool finish(bool complete) override {
    if (!complete) {
      discardTempOutput(out_);
      return true;
    }
    errno = 0;
    if (commitTempOutput(out_)) return true;
    failed(errno);
    return false;
  }
  std::string failure() const override { return failure_; }

 private:
  void failed(int error) {
    if (failure_.empty()) failure_ = path_ + ": " + std::strerror(error != 0 ? error : EIO);
  }

  TempOutput out_;
  std::string path_;
  std::string failure_;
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
  // Esc while the device waits for a busy printer: the progress callback is
  // asked again with the progress it last heard.
  device_->wait.stop = [this] { return progress_ && progress_(done_, total_) == 1; };
  failed_ = stopped_ = printed_ = deviceGivenUp_ = false;
  failure_.clear();
  done_ = total_ = 0;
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
  failed_ = stopped_ = printed_ = deviceGivenUp_ = false;
  failure_.clear();
  return true;
}

void PrintKit::send(const uint8_t* data, size_t size) {
  buffer_.insert(buffer_.end(), data, data + size);
  if (buffer_.size() >= kFlushSize) flush();
}

void PrintKit::flush() {
  if (buffer_.empty()) return;
  // A printer that failed or stalled gets nothing more: every further write
  // would wait as long again.
  if (device_ == nullptr || deviceGivenUp_) {
    failed_ = failed_ || device_ == nullptr;
    buffer_.clear();
    return;
  }
  device_->wait.stallMilliseconds = stallMilliseconds_;
  if (!device_->write(buffer_.data(), buffer_.size())) {
    deviceGivenUp_ = true;
    if (device_->stoppedByUser()) {
      stopped_ = true;
    } else {
      failed_ = true;
      noteFailure(device_->failure());
    }
  }
  buffer_.clear();
}

void PrintKit::noteFailure(const std::string& reason) {
  if (failure_.empty()) failure_ = reason.empty() ? "the printer failed" : reason;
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

void PrintKit::sendLine(const RasterLine& line) {
  const int32_t columns = line.values.columns;
  if (!fields_.noAdjacentDots || rasterMethodOf(fields_.graphicsMode) != RasterMethod::kColumns ||
      columns <= 0) {
    sendSequence(kSlotLineStart, line.values);
    sendData(line.data);
    sendSequence(kSlotLineEnd, line.values);
    return;
  }
  // The pins cannot fire in two neighbouring columns of one pass: the even
  // columns go first, the head comes back (CR, no paper feed) and the odd
  // columns follow; otherwise every second dot of a horizontal line is lost.
  const size_t perColumn = line.data.size() / static_cast<size_t>(columns);
  const uint8_t blank = transformDataByte(fields_, 0);
  std::vector<uint8_t> pass(line.data.size(), blank);
  for (size_t odd = 0; odd < 2; ++odd) {
    for (size_t c = 0; c < static_cast<size_t>(columns); ++c)
      for (size_t k = 0; k < perColumn; ++k)
        pass[c * perColumn + k] = c % 2 == odd ? line.data[c * perColumn + k] : blank;
    sendSequence(kSlotLineStart, line.values);
    sendData(pass);
    if (odd == 0) {
      const uint8_t carriageReturn = 13;
      send(&carriageReturn, 1);
    }
  }
  sendSequence(kSlotLineEnd, line.values);
}

int PrintKit::printScreen(const PixelSource& picture) {
  if (spooler_) return printToSpooler(picture);
  if (device_ == nullptr) return 0;
  PaperRaster raster(picture, paperColour_, horizontalFactor_, verticalFactor_, landscape_);
  RasterEncoder encoder(raster, fields_);
  const int32_t total = encoder.lineCount();
  printed_ = true;
  done_ = 0;
  total_ = total;
  RasterLine line;
  line.values.lines = total;
  line.values.horizontalDpi = fields_.horizontalDpi;
  line.values.verticalDpi = fields_.verticalDpi;
  line.values.passes = fields_.passCount;
  sendSequence(kSlotImageStart, line.values);
  bool stop = progress_ && progress_(0, total) == 1;
  for (int32_t i = 0; i < total && !stop && !failed_ && !stopped_; ++i) {
    encoder.encode(i, line);
    sendLine(line);
    done_ = i + 1;
    if (progress_ && progress_(i + 1, total) == 1) stop = true;
  }
  // A stopped print still ends its graphics, so the printer is not left
  // taking text as dots.
  sendSequence(kSlotImageEnd, line.values);
  flush();
  if (stop) stopped_ = true;
  return stopped_ || failed_ ? 0 : 1;
}

int PrintKit::printToSpooler(const PixelSource& picture) {
  PaperRaster raster(picture, paperColour_, horizontalFactor_, verticalFactor_, landscape_);
  printed_ = true;
  int result = writeSpoolerImage(raster, fields_.horizontalDpi, fields_.verticalDpi, progress_,
                                 spoolImage_);
  if (result == 0) stopped_ = true;
  if (result < 0) {
    failed_ = true;
    noteFailure("the image for the print spooler could not be written");
  }
  return result > 0 ? 1 : 0;
}

bool PrintKit::closeOutput(int afterPage) {
  bool ok = true;
  if (spooler_) {
    ok = !failed_;
    if (printed_ && !stopped_ && !failed_) {
      ok = submitSpoolerImage(queue_, spoolImage_, fields_.horizontalDpi);
      if (!ok)
        noteFailure((queue_.empty() ? std::string("the default queue") : "queue " + queue_) +
                    " did not take the print");
    }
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
    if (!device_->finish(!failed_ && !stopped_)) {
      ok = false;
      noteFailure(device_->failure());
    }
    device_.reset();
  }
  printed_ = stopped_ = failed_ = deviceGivenUp_ = false;
  return ok;
}

}  // namespace kestrova
