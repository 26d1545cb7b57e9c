// The printer selection behind "Change Installed Printer": lists the printers
// of the printer library by name and copies the chosen definition, whole,
// into the settings record's installed printer.
#pragma once

#include <string>

namespace kestrova {

// The dialog on the library beside the program file.
void selectPrinter();

// The same on the library at `libraryPath`. Sets the changes-made flag only
// when a printer was installed. 1 when a printer was installed, 0 otherwise.
int selectPrinterFrom(const std::string& libraryPath);

}  // namespace kestrova
