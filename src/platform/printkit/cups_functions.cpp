#include "platform/printkit/cups_functions.h"

#include "platform/system/optional_library.h"

namespace kestrova {

CupsFunctions gCups;

bool loadCups() {
  static const bool loaded = [] {
#define KESTROVA_NAME(name) #name,
    static const char* const names[] = {KESTROVA_CUPS_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
    static_assert(sizeof(gCups) == sizeof names / sizeof names[0] * sizeof(void*));
    return loadOptionalLibrary("libcups.so.2", names, reinterpret_cast<void**>(&gCups),
                               static_cast<int>(sizeof names / sizeof names[0]));
  }();
  return loaded;
}

}  // namespace kestrova
