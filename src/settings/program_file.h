// Saving defaults into the program file: the settings record's image, found by
// its marker, is overwritten with the record's current bytes, so that the next
// start begins with them. Linux will not open a running program for writing, so
// a patched copy is written beside it and renamed over it in one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/settings_record.h"

namespace kestrova {

// Results of updateProgramFile.
constexpr int kProgramFileWritten = 0;
constexpr int kProgramFileNotReplaced = 1;    // read-only, or cannot be opened, copied or replaced
constexpr int kProgramFileMarkerMissing = 3;  // the marker found nowhere, or more than once

// Finds the first occurrence of `marker` in the file. Returns 1 with the
// offset in *position, 0 when the file does not hold it (or the marker is
// empty), -1 when the file cannot be read.
int findMarker(const char* fileName, std::string_view marker, int64_t* position);

// Update program file: writes the whole of `record` into the program file
// `fileName` at the offset of its marker. record.markerPosition is used when the
// marker stands there; otherwise (0, a damaged record, a rebuilt program) the
// file is searched for the record's own marker (its NUL not compared), which
// must occur exactly once, and the offset found is stored in
// record.markerPosition before the bytes are taken, so the saved copy carries
// it. A program file without write permission is refused as read-only.
// The replaced file keeps its permissions and owner (its group where allowed);
// a file of another owner is not replaced. On any failure the file is left
// exactly as it was.
int updateProgramFile(const char* fileName, SettingsRecord& record);

}  // namespace kestrova
