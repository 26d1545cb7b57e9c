#include "settings/printer_library.h"

#include <cstring>

#include "platform/system/program_location.h"

namespace kestrova {

std::string printerLibraryPath() { return userOrDataFilePath(kPrinterLibraryName); }

std::string printerName(const PrinterDefinition& printer) {
  size_t n = 0;
  while (n < sizeof printer.name && printer.name[n] != '\0') ++n;
  return std::string(printer.name, n);
}

PrinterList readPrinterNames(std::FILE* file, const std::string& installedName) {
  PrinterList list;
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return list;
  PrinterDefinition record;
  while (std::fread(&record, 1, sizeof record, file) == sizeof record) {
    if (static_cast<int>(list.names.size()) >= kMaxLibraryPrinters) {
      list.cut = true;
      break;
    }
    std::string name = printerName(record);
    if (name == installedName) list.installed = static_cast<int>(list.names.size());
    list.names.push_back(std::move(name));
  }
  return list;
}

bool readPrinterRecord(std::FILE* file, int index, PrinterDefinition& out) {
  if (file == nullptr || index < 0) return false;
  PrinterDefinition record;
  if (std::fseek(file, static_cast<long>(index) * static_cast<long>(sizeof record), SEEK_SET) != 0)
    return false;
  if (std::fread(&record, 1, sizeof record, file) != sizeof record) return false;
  std::memcpy(&out, &record, sizeof out);
  return true;
}

}  // namespace kestrova
