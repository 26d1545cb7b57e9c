// Printer ports for the print kit: LPT1, LPT2 and COM1..COM4, on the devices
// the ports layer names for them (KESTROVA_LPT1.. and KESTROVA_COM1.., else
// /dev/lp0.., /dev/ttyS0..). A serial printer is driven at the speed and
// framing the system has set for its line (stty), as a DOS program finds a
// COM device after MODE; only output processing is turned off so every byte
// goes as it was sent, and the line's modes are put back at close. A busy
// printer is waited for as the kit's PrintWait says: Esc, or the stall time.
#pragma once

#include <memory>
#include <string>

#include "platform/printkit/print_kit.h"

namespace kestrova {

// Opens the port named `name` ("LPT1" .. "COM4"); nullptr when it names no
// port or its device cannot be opened for writing.
std::unique_ptr<PrintDevice> openPrinterPort(const std::string& name);

}  // namespace kestrova
