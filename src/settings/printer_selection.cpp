#include "settings/printer_selection.h"

#include <cstdio>
#include <cstring>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/settings_record.h"
#include "platform/system/file_info.h"
#include "settings/printer_library.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kErrorNoMemory = 20;
constexpr int kErrorCantOpenLibrary = 21;
constexpr int kLibraryPathLimit = 30;

struct LibraryFile {
  std::FILE* f = nullptr;
  ~LibraryFile() {
    if (f != nullptr) std::fclose(f);
  }
};

}  // namespace

void selectPrinter() { selectPrinterFrom(printerLibraryPath()); }

int selectPrinterFrom(const std::string& libraryPath) {
  showStatus("Hang on, Loading printer library...");
  LibraryFile library;
  library.f = openRegularFile(libraryPath);
  if (library.f == nullptr) {
    showError(kErrorCantOpenLibrary, shortenPath(libraryPath, kLibraryPathLimit).c_str());
    showStatus("");
    return 0;
  }
  const PrinterList list = readPrinterNames(library.f, printerName(settings.printer));
  if (list.cut) showError(kErrorNoMemory, "All Printers");
  if (list.names.empty()) {
    showStatus("");
    return 0;
  }
  std::vector<std::string> shown;
  shown.reserve(list.names.size());
  for (const std::string& name : list.names) shown.push_back(cellText(name));
  showStatus("");

  const PickWindow where{3,
                         20,
                         24,
                         58,
                         Frame::kSingle,
                         settings.menuGraphicsColor,
                         settings.normalTextColor,
                         highlightAttribute()};
  const PickDecoration decorate = [](WindowId window) {
    setWindowTitle(window, " Available Printers ", settings.boldTextColor);
    writeFrameNote(window, true, 13, " ESC Aborts ", settings.boldTextColor);
  };
  const int chosen = pickList(where, shown, list.installed >= 0 ? list.installed : 0, decorate);
  if (chosen < 0) return 0;

  showStatus("Wait a sec... Finding printer data...");
  // Only a whole record is installed: a library cut short since it was listed
  // would leave half a definition behind.
  PrinterDefinition record;
  const bool whole = readPrinterRecord(library.f, chosen, record);
  showStatus("");
  if (!whole) {
    showError(kErrorCantOpenLibrary, shortenPath(libraryPath, kLibraryPathLimit).c_str());
    return 0;
  }
  std::memcpy(&settings.printer, &record, sizeof record);
  changesMade = true;
  return 1;
}

}  // namespace kestrova
