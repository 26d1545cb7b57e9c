// The printer library KESTRV.PDL beside the program file: a plain sequence
// of 444-byte printer definitions without header or trailer. Only whole
// records count; a library of any size or content is read safely.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/settings_record.h"

namespace kestrova {

constexpr const char* kPrinterLibraryName = "KESTRV.PDL";
// More printers than anyone keeps: the list stops there (as when memory runs out).
constexpr int kMaxLibraryPrinters = 2000;

// The library's path: KESTRV.PDL in the user's own directory when it is there,
// else in the program's directory.
std::string printerLibraryPath();

// The name field of a definition as text: up to its NUL, at most 25 bytes.
std::string printerName(const PrinterDefinition& printer);

// The names of the library's whole records, in file order, read from `file`
// from its start until a read comes short or kMaxLibraryPrinters are read
// (`cut` tells which). `installed` is the index of the last record whose name
// equals `installedName` exactly, blanks included; -1 when none does.
struct PrinterList {
  std::vector<std::string> names;
  int installed = -1;
  bool cut = false;
};
PrinterList readPrinterNames(std::FILE* file, const std::string& installedName);

// Reads record `index` whole into `out`; false (and `out` untouched) when
// the file has no whole record there.
bool readPrinterRecord(std::FILE* file, int index, PrinterDefinition& out);

}  // namespace kestrova
