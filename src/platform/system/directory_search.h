// Directory search: the entries of one directory, files filtered by a DOS-style
// pattern ("*.PLT", "*.*") compared without regard to case, directories told
// apart from files. The file picker lists with it; continuous plotting walks it.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// True when `name` matches `pattern`: '*' any run of characters, '?' any one,
// letters compared without regard to case. "*.*" matches every name, and a
// pattern ending in ".*" also matches the name without any extension. A
// pattern may list alternatives separated by ';' ("*.plt;*.hpgl").
bool matchesPattern(std::string_view name, std::string_view pattern);

struct DirectoryEntry {
  std::string name;  // the bare name, no directory and no trailing separator
  bool isDirectory = false;
};

// What a search reports.
constexpr int kSearchFound = 1;         // `entry` holds the next entry
constexpr int kSearchEnd = 0;           // no more entries
constexpr int kSearchNoDirectory = -1;  // the directory cannot be read

// What a search returns: files, directories or both.
constexpr int kSearchFiles = 1;
constexpr int kSearchDirectories = 2;
constexpr int kSearchHidden = 4;  // also names that begin with '.'

// The state of one search; the directory is closed when it ends or the object
// goes away. Names that begin with '.' are hidden (never matched unless the
// kinds include kSearchHidden), except the directories "." and "..". Files are regular files (links followed) whose
// name matches the pattern; directories are listed whatever the pattern.
struct DirectorySearch {
  DIR* handle = nullptr;
  int kinds = 0;
  std::string pattern;
  DirectoryEntry entry;  // the entry last found

  DirectorySearch() = default;
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;
  ~DirectorySearch();
};

// Starts a search of `directory` ("" = the current directory; a '\' counts as
// a separator) and finds its first entry, in directory order.
int findFirst(DirectorySearch& search, const std::string& directory, std::string_view pattern,
              int kinds);
int findNext(DirectorySearch& search);    // the next entry; kSearchEnd once done
void endSearch(DirectorySearch& search);  // closes the directory early

// The subdirectories of `directory` (with "." and ".."), then its files that
// match `pattern`, each sorted by byte value (a directory's name with a '/'
// after it), at most `limit` entries in all: the first ones of that order,
// whatever order the directory holds them in. `cut` (when given) receives how
// many were left out. False when the directory cannot be read.
bool listDirectory(const std::string& directory, std::string_view pattern, size_t limit,
                   std::vector<DirectoryEntry>& entries, size_t* cut = nullptr);

}  // namespace kestrova
