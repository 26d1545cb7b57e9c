// The user's own settings file: the settings record (773 bytes with its
// marker, as the program file holds it) in the user's directory, for a
// program file the user cannot write (installed system-wide, read-only). It
// is read at start over the record built into the program, and written by
// "Save changes as defaults" where the program file cannot be.
#pragma once

#include <string>

#include "core/settings_record.h"

namespace kestrova {

// userConfigDirectory() + "settings"; "" when there is no such directory.
std::string userSettingsPath();

// What readUserSettings found.
constexpr int kUserSettingsAbsent = 0;   // no file: the record is unchanged
constexpr int kUserSettingsRead = 1;     // the record now holds the file's
constexpr int kUserSettingsDamaged = 2;  // not a settings record: ignored, `problem` says why

// Reads the file at `path` ("" = userSettingsPath()) into `record` when it is
// a whole settings record: exactly its size and beginning with the marker.
int readUserSettings(SettingsRecord& record, std::string& problem, const std::string& path = "");

// Writes `record` to the file at `path` ("" = userSettingsPath()), making its
// directory where missing; the file is replaced whole or not at all. False
// with `reason` when it cannot be.
bool writeUserSettings(const SettingsRecord& record, std::string& reason,
                       const std::string& path = "");

// Whether the settings in force came from the user's file (set at start).
bool userSettingsInForce();
void setUserSettingsInForce(bool inForce);

}  // namespace kestrova
