#include "shell/run_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/dxf_units.h"
#include "core/settings_record.h"
#include "emulation/emulation_file.h"
#include "platform/ports/port_names.h"
#include "platform/system/file_info.h"

namespace kestrova {

namespace {

constexpr int kLongestTimeout = 32000;  // what the communications menu stores at most
const int kBaudRates[] = {300, 1200, 2400, 9600, 19200, 38400};

struct ProtocolName {
  const char* name;
  int value;
};
const ProtocolName kProtocols[] = {{"blind", 0}, {"xon", 1}, {"cts", 2},
                                   {"dsr", 3},   {"dcd", 4}, {"query", 5}};
const char* const kProtocolLabels[] = {"Blind Send", "Xon/Xoff", "CTS High",
                                       "DSR High",   "DCD High", "Buffer Query"};

// Which settings the command line gave, by their menu label, and the option.
std::map<std::string, std::string> givenBy;
std::string recordSource;

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A whole number of decimal digits only, at most `highest`; -1 otherwise.
long wholeNumber(const std::string& text, long highest) {
  if (text.empty() || text.size() > 9) return -1;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= highest ? value : -1;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool readFileOption(const char* option, const std::string& value, std::string& into,
                    bool& given, std::string& error) {
  const std::string name = trimmed(value);
  if (name.size() >= sizeof settings.headerFile) {
    error = std::string(option) + " takes a file name of at most " +
            std::to_string(sizeof settings.headerFile - 1) + " characters";
    return false;
  }
  into = name;
  given = true;
  return true;
}

// A device whose real name is a parallel printer port (/dev/lp0, /dev/usb/lp0).
bool isParallelDevice(const std::string& device) {
  char* real = realpath(device.c_str(), nullptr);
  const std::string path = real != nullptr ? real : device;
  std::free(real);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.compare(0, 2, "lp") == 0;
}

void setText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

std::string fixedText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

bool readPlotterOption(const std::string& value, RunSettings& run, std::string& error) {
  const std::size_t colon = value.find(':');
  const std::string model = value.substr(0, colon);
  const std::string size = colon == std::string::npos ? "" : value.substr(colon + 1);
  if (model.empty() || static_cast<int>(model.size()) > kModelLength ||
      static_cast<int>(size.size()) > kSizeLength || (colon != std::string::npos && size.empty()) ||
      model.find(' ') != std::string::npos || size.find(' ') != std::string::npos) {
    error = "--plotter takes MODEL or MODEL:SIZE of the emulation file (at most " +
            std::to_string(kModelLength) + " and " + std::to_string(kSizeLength) +
            " characters), not \"" + value + "\"";
    return false;
  }
  run.plotter = value;
  return true;
}

bool readPortOption(const std::string& value, RunSettings& run, std::string& error) {
  std::string name = upper(value);
  if (!name.empty() && name.back() == ':') name.pop_back();
  for (int port = 1; port <= kLastPlotterPort; ++port)
    if (name == portName(port)) {
      run.port = port;
      run.portDevice.clear();
      return true;
    }
  if (!value.empty() && (value[0] == '/' || value.compare(0, 2, "./") == 0)) {
    run.port = 0;
    run.portDevice = value;
    return true;
  }
  error = "--port takes COM1..COM4, LPT1, LPT2 or a device (/dev/ttyUSB0, "
          "/dev/serial/by-id/...), not \"" + value + "\"";
  return false;
}

bool readBaudOption(const std::string& value, RunSettings& run, std::string& error) {
  const long rate = wholeNumber(value, 1000000);
  for (int r : kBaudRates)
    if (rate == r) {
      run.baudRate = r;
      return true;
    }
  error = "--baud takes 300, 1200, 2400, 9600, 19200 or 38400, not \"" + value + "\"";
  return false;
}

bool readProtocolOption(const std::string& value, RunSettings& run, std::string& error) {
  const std::string name = lower(value);
  for (const ProtocolName& p : kProtocols)
    if (name == p.name) {
      run.protocol = p.value;
      return true;
    }
  error = "--protocol takes xon, cts, dsr, dcd, blind or query, not \"" + value + "\"";
  return false;
}

bool readTimeoutOption(const std::string& value, RunSettings& run, std::string& error) {
  // Above 0, as the communications menu takes it: a timeout of 0 would time
  // a send out at the first byte the plotter holds.
  const long seconds = wholeNumber(value, kLongestTimeout);
  if (seconds < 1) {
    error = "--timeout takes whole seconds from 1 to " + std::to_string(kLongestTimeout) +
            ", not \"" + value + "\"";
    return false;
  }
  run.timeout = static_cast<int>(seconds);
  return true;
}

bool readHeaderOption(const std::string& value, RunSettings& run, std::string& error) {
  return readFileOption("--header", value, run.headerFile, run.headerGiven, error);
}

bool readTrailerOption(const std::string& value, RunSettings& run, std::string& error) {
  return readFileOption("--trailer", value, run.trailerFile, run.trailerGiven, error);
}

bool readDxfUnitsOption(const std::string& value, RunSettings& run, std::string& error) {
  if (dxfUnitNamed(value) == nullptr) {
    error = std::string("--dxf-units takes ") + dxfUnitNames() + ", not \"" + value + "\"";
    return false;
  }
  run.dxfUnits = value;
  return true;
}

bool applyRunSettings(const RunSettings& run, std::string& error) {
  PlotterDefinition plotter = settings.plotter;
  if (!run.plotter.empty()) {
    const std::size_t colon = run.plotter.find(':');
    const std::string model = upper(run.plotter.substr(0, colon));
    const std::string size = colon == std::string::npos ? "" : upper(run.plotter.substr(colon + 1));
    EmulationList list;
    const std::string file = emulationFilePath();
    loadEmulations(file, list);
    const PlotterDefinition* found = nullptr;
    std::string models;
    for (const PlotterDefinition& d : list.definitions) {
      const std::string m = fixedText(d.model, sizeof d.model);
      if (models.find(" " + m + ",") == std::string::npos) models += " " + m + ",";
      if (found == nullptr && upper(m) == model &&
          (size.empty() || upper(fixedText(d.paperSize, sizeof d.paperSize)) == size))
        found = &d;
    }
    if (found == nullptr) {
      if (!models.empty()) models.pop_back();
      error = "--plotter: no plotter " + run.plotter + " in " + file +
              (models.empty() ? std::string() : " (it has" + models + ")");
      return false;
    }
    plotter = *found;
  }
  const struct {
    const char* option;
    bool given;
    const std::string& name;
  } files[] = {{"--header", run.headerGiven, run.headerFile},
               {"--trailer", run.trailerGiven, run.trailerFile}};
  for (const auto& f : files) {
    if (f.given && !f.name.empty() && (!isRegularFile(f.name) || access(f.name.c_str(), R_OK) != 0)) {
      error = std::string(f.option) + ": no file " + f.name + " to read";
      return false;
    }
  }
  int port = run.port;
  if (!run.portDevice.empty()) {
    struct stat st;
    if (::stat(run.portDevice.c_str(), &st) != 0) {
      error = "--port: no device " + run.portDevice + " (kestrova --ports lists them)";
      return false;
    }
    port = isParallelDevice(run.portDevice) ? kFirstParallelPort : 1;
    setPortDevice(port, run.portDevice);
  }

  // All is well: the record takes the run's values.
  givenBy.clear();
  if (!run.plotter.empty()) {
    selectPlotterKeepingSettings(plotter);
    givenBy["Plotter Emulation"] = "--plotter";
  }
  if (port != 0) {
    settings.plotterPort = static_cast<int16_t>(port);
    givenBy["Plotter Communications Port"] = "--port";
  }
  if (run.baudRate != 0) {
    settings.baudRate = run.baudRate;
    givenBy["Baud Rate"] = "--baud";
  }
  if (run.protocol >= 0) {
    settings.plottingProtocol = static_cast<int16_t>(run.protocol);
    givenBy["Plotting Protocol to Use"] = "--protocol";
  }
  if (run.timeout >= 0) {
    settings.plotterTimeout = static_cast<int16_t>(run.timeout);
    givenBy["Plotter Timeout"] = "--timeout";
  }
  if (const DxfUnit* unit = dxfUnitNamed(run.dxfUnits)) {
    settings.dxfScale = static_cast<float>(unit->factor);
    givenBy["DXF Scale Factor"] = "--dxf-units";
  }
  if (run.headerGiven) {
    setText(settings.headerFile, sizeof settings.headerFile, run.headerFile);
    givenBy["Plot Header File"] = "--header";
  }
  if (run.trailerGiven) {
    setText(settings.trailerFile, sizeof settings.trailerFile, run.trailerFile);
    givenBy["Plot Trailer File"] = "--trailer";
  }
  return true;
}

std::string settingsSource() {
  if (!recordSource.empty()) return recordSource;
  return settings.markerPosition == 0 ? "built in" : "the program file";
}

void setSettingsSource(const std::string& source) { recordSource = source; }

std::string settingsReport() {
  struct Line {
    std::string label, value, from;
  };
  std::vector<Line> lines;
  const std::string record = settingsSource();
  auto add = [&](const std::string& label, const std::string& value) {
    const auto given = givenBy.find(label);
    lines.push_back({label, value, given != givenBy.end() ? given->second : record});
  };
  const PlotterDefinition p = settings.plotter;
  const char letter = p.interfaceLetter[0];
  add("Plotter Emulation", fixedText(p.model, sizeof p.model) + ", size " +
                               fixedText(p.paperSize, sizeof p.paperSize) + ", " +
                               (letter == 'H' ? "HPGL" : letter == 'S' ? "SPGL" : "DM/PL"));
  lines.push_back({"Rotation", p.rotation == 1 ? "Yes" : "No", record});
  const int port = settings.plotterPort;
  const std::string deviceFrom = portDeviceSource(port);
  std::string portText = portName(port);
  if (portText.empty()) portText = "(none: " + std::to_string(port) + ")";
  else portText += " " + portDevice(port);
  add("Plotter Communications Port", portText);
  if (!deviceFrom.empty() && deviceFrom != "--port")
    lines.back().from += "; the device: " + deviceFrom;
  add("Baud Rate", std::to_string(settings.baudRate));
  lines.push_back({"Data Bits", std::to_string(settings.dataBits), record});
  lines.push_back({"Parity",
                   settings.parity == 0   ? "None"
                   : settings.parity == 1 ? "Odd"
                   : settings.parity == 3 ? "Even"
                                          : std::to_string(settings.parity),
                   record});
  lines.push_back({"Stop Bits", std::to_string(settings.stopBits), record});
  const int protocol = settings.plottingProtocol;
  add("Plotting Protocol to Use",
      protocol >= 0 && protocol <= 5 ? kProtocolLabels[protocol] : std::to_string(protocol));
  add("Plotter Timeout", std::to_string(settings.plotterTimeout) + " s");
  const std::string header = fixedText(settings.headerFile, sizeof settings.headerFile);
  const std::string trailer = fixedText(settings.trailerFile, sizeof settings.trailerFile);
  add("Plot Header File", header.empty() ? "(none)" : header);
  add("Plot Trailer File", trailer.empty() ? "(none)" : trailer);
  lines.push_back({"Plot File Extension",
                   fixedText(settings.plotExtension, sizeof settings.plotExtension), record});
  lines.push_back({"Make Binary DXF Files", settings.binaryDxf ? "Yes" : "No", record});
  char scale[32];
  std::snprintf(scale, sizeof scale, "%f", static_cast<double>(settings.dxfScale));
  const DxfUnit* unit = dxfUnitOfScale(settings.dxfScale);
  add("DXF Scale Factor", std::string(scale) + (unit ? std::string(" (") + unit->label + ")" : ""));
  std::string printer = fixedText(settings.printer.name, sizeof settings.printer.name);
  while (!printer.empty() && printer.back() == ' ') printer.pop_back();
  lines.push_back({"Installed Printer", printer, record});

  std::string out = "Settings in force (" + record + " unless the line says otherwise):\n";
  for (const Line& l : lines) {
    std::string row = "  " + l.label;
    row.resize(std::max<std::size_t>(row.size() + 2, 32), ' ');
    row += l.value;
    row.resize(std::max<std::size_t>(row.size() + 2, 64), ' ');
    out += row + l.from + "\n";
  }
  return out;
}

}  // namespace kestrova
