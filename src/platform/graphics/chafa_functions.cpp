#include "platform/graphics/chafa_functions.h"

#include "platform/system/optional_library.h"

namespace kestrova {

ChafaFunctions gChafa;

bool loadChafa() {
  static const bool loaded = [] {
#define KESTROVA_NAME(name) #name,
    static const char* const names[] = {KESTROVA_CHAFA_FUNCTIONS(KESTROVA_NAME)};
#undef KESTROVA_NAME
    static_assert(sizeof(gChafa) == sizeof names / sizeof names[0] * sizeof(void*));
    return loadOptionalLibrary("libchafa.so.0", names, reinterpret_cast<void**>(&gChafa),
                               static_cast<int>(sizeof names / sizeof names[0]));
  }();
  return loaded;
}

}  // namespace kestrova
