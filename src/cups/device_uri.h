// The backend's device URI: the port's device and the line's settings,
// "kestrova:/dev/serial/by-id/...?baud=9600&protocol=xon&timeout=30&plotter=HP7475".
// Every setting left out keeps the settings record's value; a key the backend
// does not know is an error, so a misspelt setting never goes unnoticed.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings_record.h"

namespace kestrova {

constexpr const char* kBackendScheme = "kestrova";

struct DeviceUri {
  std::string device;  // the device's path, %-escapes decoded
  // What the query named; the others stay unset (-1, "").
  int32_t baudRate = -1;
  int16_t dataBits = -1;
  int16_t parity = -1;
  int16_t stopBits = -1;
  int16_t protocol = -1;
  int16_t timeout = -1;
  std::string plotter;  // a model of the emulation file
  int queries = -1;     // 1 on, 0 off (a one-way cable): the status exchange
  // Files sent before the job and after it, as -P sends the header and
  // trailer files; absolute paths, set by whoever sets up the queue.
  std::string header, trailer;
};

// Reads `uri` into `out`. False with the reason in `error` ("unknown setting
// 'speed'", "baud must be a number from 50 to 4000000").
bool parseDeviceUri(const std::string& uri, DeviceUri& out, std::string& error);

// The URI's line settings written into `record` (the device is not part of it).
void applyDeviceUri(const DeviceUri& uri, SettingsRecord& record);

// The protocol's name in a URI ("xon", "query"); "blind" for unknown values.
const char* protocolUriName(int protocol);

// "kestrova:" and the device, with the characters a URI cannot hold escaped,
// and `query` ("baud=9600&protocol=xon") after a '?' when not empty.
std::string deviceUriFor(const std::string& device, const std::string& query);

}  // namespace kestrova
