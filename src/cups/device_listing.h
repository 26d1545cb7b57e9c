// The devices the backend offers when CUPS asks it for them (run without
// arguments): the serial adapters by their stable names, the serial ports that
// have a UART behind them, the parallel ports, and the devices the plotter
// port names point at (KESTROVA_COM1.., KESTROVA_LPT1..), one line each in
// the form backend(7) gives.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

struct PlotterDevice {
  std::string path;   // as the URI names it
  bool parallel = false;
  std::string info;   // what the printer dialogs show
};

// The devices under `deviceRoot` ("/dev"), each once (a by-id name hides the
// node it points at), in the order: by-id names, USB and ACM adapters, UARTs,
// parallel ports, then those the port names point at.
std::vector<PlotterDevice> findPlotterDevices(const std::string& deviceRoot);

// One backend(7) line: class, URI, make and model, info, device ID, location.
// serial kestrova:/dev/ttyUSB0?baud=9600&protocol=xon "Unknown" "Plotter on /dev/ttyUSB0" "" ""
std::string deviceListingLine(const PlotterDevice& device);

// True for a device path that names a parallel port (/dev/lp0, /dev/usb/lp1).
bool isParallelDevice(const std::string& path);

}  // namespace kestrova
