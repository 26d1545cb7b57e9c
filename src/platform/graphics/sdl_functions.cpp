#include "platform/graphics/sdl_functions.h"

#include "platform/system/optional_library.h"

namespace kestrova {

SdlFunctions gSdl;

bool loadSdl() {
#define KESTROVA_NAME(name) #name,
  static const char* const names[] = {KESTROVA_SDL_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
  static const bool loaded = loadFunctions("libSDL2-2.0.so.0", names, gSdl);
  return loaded;
}

}  // namespace kestrova
