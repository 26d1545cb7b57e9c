// Settings for one run, from the command line: the plotter, the port and its
// speed, the protocol, the timeout, the header and trailer files. Each value
// is checked as the menus check it; nothing of it is saved unless the user
// saves the settings from the menus. Also the report of the settings in
// force and where each came from (--show-settings).
#pragma once

#include <string>

namespace kestrova {

struct RunSettings {
  std::string plotter;     // --plotter MODEL[:SIZE]; "" = the settings' plotter
  int port = 0;            // --port: 1..4 COM1..COM4, 5, 6 LPT1, LPT2; 0 = the setting's
  std::string portDevice;  // --port DEVICE: the device COM1 (or LPT1) stands for this run
  int baudRate = 0;        // --baud; 0 = the setting's
  int protocol = -1;       // --protocol, as the Plotting Protocol's value; -1 = the setting's
  int timeout = -1;        // --timeout, seconds; -1 = the setting's
  bool headerGiven = false, trailerGiven = false;
  std::string headerFile, trailerFile;  // --header, --trailer ("" = none)
  std::string dxfUnits;    // --dxf-units: a unit's name ("mm"); "" = the DXF Scale Factor's
};

// The readers of the options' values: true when `value` is one the menus
// would store, else false with `error` saying what the option takes.
bool readPlotterOption(const std::string& value, RunSettings& run, std::string& error);
bool readPortOption(const std::string& value, RunSettings& run, std::string& error);
bool readBaudOption(const std::string& value, RunSettings& run, std::string& error);
bool readProtocolOption(const std::string& value, RunSettings& run, std::string& error);
bool readTimeoutOption(const std::string& value, RunSettings& run, std::string& error);
bool readHeaderOption(const std::string& value, RunSettings& run, std::string& error);
bool readTrailerOption(const std::string& value, RunSettings& run, std::string& error);
bool readDxfUnitsOption(const std::string& value, RunSettings& run, std::string& error);

// Puts the run's settings into the settings record, after what lies outside
// the command line has been checked: the plotter is in the emulation file, a
// device and the header and trailer files exist. False with `error` (one line
// naming the option) when one is not; the record is then unchanged.
bool applyRunSettings(const RunSettings& run, std::string& error);

// Where the settings record of this run came from, for the report: "built
// in" until a save, "the program file" after one; a settings file read at
// start names itself with setSettingsSource.
std::string settingsSource();
void setSettingsSource(const std::string& source);

// The settings in force, one a line, each with where it came from.
std::string settingsReport();

}  // namespace kestrova
