#include "platform/system/optional_library.h"

#include <dlfcn.h>

namespace kestrova {

bool loadOptionalLibrary(const char* soname, const char* const* names, void** slots, int count) {
  for (int i = 0; i < count; ++i) slots[i] = nullptr;
  // Local: the library's names stay its own, and a second library of the
  // same names (a test's) cannot take them over.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    slots[i] = dlsym(library, names[i]);
    if (slots[i] == nullptr) {
      for (int j = 0; j < count; ++j) slots[j] = nullptr;
      dlclose(library);
      return false;
    }
  }
  // Kept open for the rest of the run: what it set up (threads, handlers)
  // may outlive the calls into it.
  return true;
}

}  // namespace kestrova
