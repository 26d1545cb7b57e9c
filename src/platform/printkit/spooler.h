// The system's print spooler (CUPS): the print kit's way to a printer that
// stands on no port of this machine. The printed area is written as a PNG at
// the printer's resolution and handed to a queue.
#pragma once

#include <string>

#include "platform/printkit/raster.h"

namespace kestrova {

// The queue the environment names (KESTROVA_PRINTER); "" = the default queue.
std::string spoolerQueueFromEnvironment();

// Whether `queue` ("" = the default queue) exists on a spooler that answers.
bool spoolerReachable(const std::string& queue);

// Writes `raster` into a new temporary PNG (its name in `path`) with square
// pixels at `horizontalDpi`: rows are repeated or dropped to make up a
// different vertical resolution. Calls `progress` per row. 1 when written
// whole, 0 when the callback stopped it, -1 when it could not be written; the
// file stays for submitSpoolerImage or discardSpoolerImage either way.
int writeSpoolerImage(const PaperRaster& raster, int horizontalDpi, int verticalDpi,
                      const PrintProgress& progress, std::string& path);

// Hands the PNG to `queue` ("" = the default queue), printed at `ppi` pixels
// per inch. False when the spooler refused it.
bool submitSpoolerImage(const std::string& queue, const std::string& path, int ppi);

// Removes the PNG (the spooler has taken its own copy); `path` becomes "".
void discardSpoolerImage(std::string& path);

// What stands behind the two spooler calls; tests put a fake in place.
struct SpoolerService {
  virtual ~SpoolerService() = default;
  virtual bool reachable(const std::string& queue) = 0;
  virtual bool submit(const std::string& queue, const std::string& path, int ppi) = 0;
};
// Installs `service` (nullptr = CUPS); returns the previous one.
SpoolerService* setSpoolerService(SpoolerService* service);

}  // namespace kestrova
