// Pick file: browses directories in a pick list and returns the plot file the
// user chose. It browses by path and never changes the current directory, so
// the current directory is the same afterwards however the picker ended.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/pick_list.h"

namespace kestrova {

// What Pick file reports beside its result.
constexpr int kPickFileChosen = 1;
constexpr int kPickFileEscape = 0;
constexpr int kPickFileBadDirectory = -1;  // the pattern's directory cannot be entered (error 24)
// Out of memory. The listing is bounded (kMaxPickFileEntries names), so this
// status is kept for callers but never given on this system.
constexpr int kPickFileNoMemory = -2;

constexpr std::size_t kMaxPickFileEntries = 500;

// The entries of `directory` as the picker lists them: every subdirectory
// (with "." and "..") as its name and a '/', then the files matching
// `filePattern` (letters compared without regard to case), directories first,
// each sorted by byte value, then cut to kMaxPickFileEntries in all (the
// picker says so on its frame). False when the directory cannot be read.
bool listPickFileEntries(const std::string& directory, const std::string& filePattern,
                         std::vector<std::string>& entries);

// Shows the entries of the pattern's directory ("/plots/*.PLT"; no directory =
// the current one; '\' counts as a separator) and lets the user browse:
// choosing a directory lists it, choosing a file returns its full path (the
// directory as the system resolves it, then the name). Returns "" for Esc or
// a directory that cannot be entered; `status` tells which. With `showTitle`
// the top frame names the directory and the file pattern; `decorate` runs
// after that on every listing.
std::string pickFile(const PickWindow& where, bool showTitle, const std::string& pattern,
                     const PickDecoration& decorate = {}, int* status = nullptr);

// The extensions of the "All plot files" view: those the plot programs of
// today write (Inkscape, pstoedit, gnuplot, hp2xx, printer drivers).
extern const char* const kPlotFileExtensions[10];
// The pattern of that view: those extensions and `extension` (the Plot File
// Extension), any case ("*.plt;*.hpgl;...").
std::string allPlotFilesPattern(const std::string& extension);

// The plot file picker: pickFile with the title on, in `directory`, in one of
// two views that Tab switches between: the files with `extension` (the Plot
// File Extension) and "All plot files". It starts in the first view unless
// no file of `directory` has `extension`.
std::string pickPlotFile(const PickWindow& where, const std::string& directory,
                         const std::string& extension, const PickDecoration& decorate = {},
                         int* status = nullptr);

}  // namespace kestrova
