// The CUPS client library for the screen dump's print spooler, loaded when
// a dump is first sent to a queue.
#pragma once

#include <cups/cups.h>

namespace kestrova {

// Every function of the library the program calls. One that is not here is
// not found at link time ("undefined reference"): add it to the list, and a
// #define for it at the end.
#define KESTROVA_CUPS_FUNCTIONS(X) \
  X(cupsAddOption) \
  X(cupsFreeDests) \
  X(cupsFreeOptions) \
  X(cupsGetNamedDest) \
  X(cupsPrintFile)

struct CupsFunctions {
#define KESTROVA_SLOT(name) decltype(&::name) name##_;
  KESTROVA_CUPS_FUNCTIONS(KESTROVA_SLOT)
#undef KESTROVA_SLOT
};
extern CupsFunctions gCups;

// libcups loaded and all its functions found (once; later calls say the same).
bool loadCups();

}  // namespace kestrova

// The calls go through the functions found.
#define cupsAddOption ::kestrova::gCups.cupsAddOption_
#define cupsFreeDests ::kestrova::gCups.cupsFreeDests_
#define cupsFreeOptions ::kestrova::gCups.cupsFreeOptions_
#define cupsGetNamedDest ::kestrova::gCups.cupsGetNamedDest_
#define cupsPrintFile ::kestrova::gCups.cupsPrintFile_
