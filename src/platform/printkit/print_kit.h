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

// Where the bytes go.
struct PrintDevice {
  virtual ~PrintDevice() = default;
  virtual bool write(const uint8_t* data, size_t size) = 0;
  // Ends the output: `complete` false (a stopped print) lets a file vanish.
  virtual bool finish(bool complete) = 0;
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

  // Prints `picture`. 1 when it was sent whole, 0 when the callback stopped it
  // or the output failed (no output open included).
  int printScreen(const PixelSource& picture);

  // Sends the closing sequences (after a page, when `afterPage` is non-zero
  // and a print was begun) and closes the output. A file takes its name only
  // when every byte was written and no print was stopped. False when
  // anything was not written.
  bool closeOutput(int afterPage);

  bool isOpen() const { return device_ != nullptr || spooler_; }

 private:
  void send(const uint8_t* data, size_t size);
  void sendSequence(int slot, const PlaceholderValues& values);
  void sendData(const std::vector<uint8_t>& data);
  void flush();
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
  bool printed_ = false;
  bool landscape_ = false;
  int paperColour_ = 0;
  int horizontalFactor_ = 1000, verticalFactor_ = 1000;
  PrintProgress progress_;
};

}  // namespace kestrova
