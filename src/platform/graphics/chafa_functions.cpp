/*
 * Loads libchafa.so.0 once and fills gChafa, which the chafa macros call through, so loadChafa
 * must succeed before any of them.
 */
#include "platform/graphics/chafa_functions.h"

#include "platform/system/optional_library.h"

namespace kestrova {

ChafaFunctions gChafa;

bool loadChafa() {
#define KESTROVA_NAME(name) #name,
  static const char* const names[] = {KESTROVA_CHAFA_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
  static const bool loaded = loadFunctions("libchafa.so.0", names, gChafa);
  return loaded;
}

}  // namespace kestrova
