// Helpers every dialog uses on file names: splitting a path into directory,
// name and extension, and shortening a path to fit a window or a message.
// The separator is '/', and a '\' typed by the user counts as one too; there
// are no drive letters (the drive part is always empty); case stays as typed.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// '/' or '\'.
bool isPathSeparator(char c);

// Everything up to and including the last separator; empty when there is none.
std::string directoryOf(std::string_view path);

// Everything after the last separator: name and extension.
std::string fileNameOf(std::string_view path);

// The file name's extension with its dot: from the last dot of the file name,
// empty when it has none. A dot that starts the file name (".profile", "..")
// starts no extension.
std::string extensionOf(std::string_view path);

// The file name without its extension.
std::string baseNameOf(std::string_view path);

// The directory part only; the same as directoryOf, since no path has a drive.
std::string directoryWithoutDrive(std::string_view path);

// Directory and name, without the extension.
std::string pathWithoutExtension(std::string_view path);

// A display form of `path` shorter than `limit` characters: the whole path when
// it fits, else "/.../" and as many trailing components as fit; "<None>" for
// an empty path. A file name that alone does not fit becomes "..." and its tail.
std::string shortenPath(std::string_view path, int limit);

// The same for a directory that ends in a separator: components keep their
// trailing separators; "<None>" is returned unchanged and "" stays "".
std::string shortenDirectory(std::string_view directory, int limit);

}  // namespace kestrova
