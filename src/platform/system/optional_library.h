// Libraries the program can do without (the graphics window, graphics in the
// terminal, the print spooler), loaded when first used rather than at start,
// so that a translation or a send starts with only what it needs. A library
// that is not there, or lacks a function, is as if the program had been built
// without it.
#pragma once

namespace kestrova {

// Opens the shared library `soname` and finds each of `count` functions
// `names[i]` in it, into `slots[i]`. True when the library and every function
// were found; false otherwise, with every slot null and the library closed.
bool loadOptionalLibrary(const char* soname, const char* const* names, void** slots, int count);

}  // namespace kestrova
