// Case rules for names on a file system that, unlike DOS, tells case apart:
// a plot is found by its extension whatever the extension's case, and files
// made from a plot's name take the case of the plot file's own extension.
#pragma once

#include <string>

namespace kestrova {

// The file to open for `plot` (a path without extension) with `extension`:
// plot + extension when that exists as written; else the first, in byte order,
// existing file with the same directory and name whose extension matches
// without regard to case; else plot + extension, which then does not exist.
// A '\' is taken as a separator.
std::string findPlotFile(const std::string& plot, const std::string& extension);

// `extension` in the case of `model` (a plot file's extension) as a whole:
// lower case when the model's letters are all lower case, upper case when
// they are all upper case; a model of mixed case (or without letters) takes
// the case of `fallback` (the Plot File Extension) the same way, and as given
// when that is mixed too.
std::string extensionInCaseOf(const std::string& model, const std::string& extension,
                              const std::string& fallback = "");

// `plotPath` with its extension replaced by `extension` cased like the old one:
// part7.plt and ".DXF" give part7.dxf, PART7.PLT gives PART7.DXF, and a mixed
// one (Part7.Plt) the case of `fallback` as extensionInCaseOf says.
std::string derivedFileName(const std::string& plotPath, const std::string& extension,
                            const std::string& fallback = "");

}  // namespace kestrova
