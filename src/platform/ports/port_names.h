// Which device stands behind each plotter port name: COM1..COM4 and LPT1,
// LPT2 are the devices named by KESTROVA_COM1..4 and KESTROVA_LPT1, 2 when
// those are set and not empty, else /dev/ttyS0..3 and /dev/lp0, /dev/lp1.
#pragma once

#include <string>

namespace kestrova {

// The plotter port setting's values: 1..4 COM1..COM4, 5 LPT1, 6 LPT2.
constexpr int kFirstParallelPort = 5;
constexpr int kLastPlotterPort = 6;

bool isParallelPort(int port);  // 5 or 6
// "COM1".."COM4", "LPT1", "LPT2"; "" for any other value.
std::string portName(int port);
// The device for a port setting; "" for a value that names no port.
std::string portDevice(int port);
// For this run only, port `port` stands for `device` (the command line's
// --port DEVICE), over the environment; "" takes that back.
void setPortDevice(int port, const std::string& device);
// Where portDevice's answer comes from: "--port", the environment variable
// ("KESTROVA_COM1"), or "" for the built-in device.
std::string portDeviceSource(int port);

// What to do about a device that cannot be opened: for a permission refused
// by the group that owns it, " (add yourself to the dialout group)", or, when
// the user was added after this session began, " (log in again to join the
// dialout group)"; for a missing device, " (see kestrova --ports)"; "" where
// there is nothing to suggest.
std::string deviceAccessHint(const std::string& device, int error);
// The same from what was found: the owning group's name ("" unknown), whether
// this process has it, and whether the group lists the user.
std::string accessHintFor(int error, const std::string& group, bool processHasGroup,
                          bool userListed);

}  // namespace kestrova
