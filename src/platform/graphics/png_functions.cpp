#include "platform/graphics/png_functions.h"

#include <cerrno>

#include "platform/system/optional_library.h"

namespace kestrova {

PngFunctions gPng;

#define KESTROVA_TEXT(x) #x
#define KESTROVA_SONAME(dll, so) "libpng" KESTROVA_TEXT(dll) ".so." KESTROVA_TEXT(so)

bool loadPng() {
#define KESTROVA_NAME(name) #name,
  static const char* const names[] = {KESTROVA_PNG_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
  // The library of the version the program was built with: libpng16.so.16.
  static const bool loaded =
      loadFunctions(KESTROVA_SONAME(PNG_LIBPNG_VER_DLLNUM, PNG_LIBPNG_VER_SONUM), names, gPng);
  if (!loaded) errno = ELIBACC;
  return loaded;
}

}  // namespace kestrova
