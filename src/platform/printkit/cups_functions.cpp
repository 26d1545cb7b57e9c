/*
 * Looks up the listed CUPS functions in libcups on the first loadCups call and keeps that result
 * for later ones.
 */
#include "platform/printkit/cups_functions.h"

#include "platform/system/optional_library.h"

namespace kestrova {

CupsFunctions gCups;

bool loadCups() {
#define KESTROVA_NAME(name) #name,
  static const char* const names[] = {KESTROVA_CUPS_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
  static const bool loaded = loadFunctions("libcups.so.2", names, gCups);
  return loaded;
}

}  // namespace kestrova
