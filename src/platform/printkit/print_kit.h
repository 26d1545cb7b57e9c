// The print kit: prints a picture of colour indexes on a printer described by
// a printer definition (the 444-byte record), in that printer's own graphics
// codes, to a printer port or a file; or hands it to the system's print
// spooler as an image. Used in this order: the definitions, open, the
// orientation, paper colour, progress callback and scale, print, close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printkit/printer_definition.h"
#include "platform/printkit/raster.h"

namespace kestrova {

// How long a device waits for a printer that takes nothing, and what it asks
// meanwhile: `stop` is called every few hundredths of a second of waiting
// and returns true to give up (Esc).
struct PrintWait {
  int64_t stallMilliseconds = 30000;
  std::function<bool()> stop;
};

// Where the bytes go.
struct PrintDevice {
  virtual ~PrintDevice() = default;
  // False when the bytes did not all go: the device failed, stalled for the
  // wait's time, or the wait's `stop` gave up (stoppedByUser()).
  virtual bool write(const uint8_t* data, size_t size) = 0;
  // Ends the output: `complete` false (a stopped print) lets a file vanish.
  virtual bool finish(bool complete) = 0;
  // Why the last write or finish failed, for the message: "KESTRV.PRN: No
  // space left on device"; "" when nothing failed.
  virtual std::string failure() const { return ""; }
  // True when a write gave up because `stop` asked it to.
  virtual bool stoppedByUser() const { return false; }
  PrintWait wait;  // set by the kit before anything is written
};

// The device names the kit knows besides files.
bool isPrinterPortName(const std::string& device);  // LPT1, LPT2, COM1..COM4

class PrintKit {
 public:
  PrintKit();
  ~PrintKit();
  PrintKit(const PrintKit&) = delete;
  PrintKit& operator=(const PrintKit&) = delete;

  // Copies `count` records of kPrinterRecordSize bytes: the printers the kit
  // may drive, numbered from 1.
  void usePrinterDefinitions(const uint8_t* records, int count);

  // Opens `device` (a port name or a file, which a complete print replaces)
  // for printer `printerNumber` and sends its opening sequence. False when the
  // device cannot be opened or there is no such printer.
  bool openOutput(const std::string& device, int printerNumber);

  // Opens the system's print spooler instead: the print goes to `queue`
  // (empty = the default queue) as a PNG of the printed area at the printer's
  // resolution. False when the spooler or the queue cannot be reached.
  bool openSpooler(const std::string& queue, int printerNumber);

  // Opens an output the caller made (tests, benchmarks).
  bool openDevice(std::unique_ptr<PrintDevice> device, int printerNumber);

  void setOrientation(int landscape) { landscape_ = landscape != 0; }
  // Pixels of this colour are paper; every other colour prints.
  void setPaperColour(int colour) { paperColour_ = colour; }
  void setProgressCallback(PrintProgress progress) { progress_ = std::move(progress); }
  // Thousandths of a printer dot per screen pixel, across and down the screen.
  void setScale(int horizontal, int vertical) {
    horizontalFactor_ = horizontal;
    verticalFactor_ = vertical;
  }
  // How long a printer may take nothing before the print counts as failed
  // (while it waits, the progress callback is asked again, so Esc works).
  void setStallMilliseconds(int64_t milliseconds) { stallMilliseconds_ = milliseconds; }

  // Prints `picture`. 1 when it was sent whole, 0 when the callback stopped it
  // or the output failed (no output open included).
  int printScreen(const PixelSource& picture);

  // Sends the closing sequences (after a page, when `afterPage` is non-zero
  // and a print was begun) and closes the output. A file takes its name only
  // when every byte was written and no print was stopped. False when
  // anything was not written.
  bool closeOutput(int afterPage);

  // Why the last print or close failed, for the message ("" when it did not).
  const std::string& failureReason() const { return failure_; }

  bool isOpen() const { return device_ != nullptr || spooler_; }

 private:
  void send(const uint8_t* data, size_t size);
  void sendSequence(int slot, const PlaceholderValues& values);
  void sendData(const std::vector<uint8_t>& data);
  void sendLine(const RasterLine& line);
  void flush();
  void noteFailure(const std::string& reason);
  int printToSpooler(const PixelSource& picture);

  std::vector<uint8_t> records_;
  std::vector<uint8_t> record_;  // the open printer's definition
  PrinterFields fields_;
  std::unique_ptr<PrintDevice> device_;
  bool spooler_ = false;
  std::string queue_;
  std::string spoolImage_;  // the PNG waiting for the spooler
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
  bool stopped_ = false;
  bool deviceGivenUp_ = false;  // a write failed or was stopped: nothing more is sent
  std::string failure_;
  int64_t stallMilliseconds_ = 30000;
  int32_t done_ = 0, total_ = 0;  // the progress last reported
  bool printed_ = false;
  bool landscape_ = false;
  int paperColour_ = 0;
  int horizontalFactor_ = 1000, verticalFactor_ = 1000;
  PrintProgress progress_;
};

}  // namespace kestrova
