// Libraries the program can do without (the graphics window, graphics in the
// terminal, the print spooler), loaded when first used rather than at start,
// so that a translation or a send starts with only what it needs. A library
// that is not there, or lacks a function, is as if the program had been built
// without it.
#pragma once

#include <cstddef>

namespace kestrova {

// Opens the shared library `soname` and finds each of `count` functions
// `names[i]` in it, into `slots[i]`. True when the library and every function
// were found; false otherwise, with every slot null and the library closed.
bool loadOptionalLibrary(const char* soname, const char* const* names, void** slots, int count);

// The same into `functions`, a struct of one function pointer for each of `names`, in order.
template <typename Functions, std::size_t N>
bool loadFunctions(const char* soname, const char* const (&names)[N], Functions& functions) {
  static_assert(sizeof(Functions) == N * sizeof(void*), "one name for each function");
  return loadOptionalLibrary(soname, names, reinterpret_cast<void**>(&functions),
                             static_cast<int>(N));
}

}  // namespace kestrova
