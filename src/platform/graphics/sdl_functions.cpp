#include "platform/graphics/sdl_functions.h"

#include "platform/system/optional_library.h"

namespace kestrova {

SdlFunctions gSdl;

bool loadSdl() {
  static const bool loaded = [] {
#define KESTROVA_NAME(name) #name,
    static const char* const names[] = {KESTROVA_SDL_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
    static_assert(sizeof(gSdl) == sizeof names / sizeof names[0] * sizeof(void*));
    return loadOptionalLibrary("libSDL2-2.0.so.0", names, reinterpret_cast<void**>(&gSdl),
                               static_cast<int>(sizeof names / sizeof names[0]));
  }();
  return loaded;
}

}  // namespace kestrova
