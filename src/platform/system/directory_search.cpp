#include "platform/system/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/file_info.h"

namespace kestrova {

namespace {

char foldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Glob matching with '*' and '?'; on a mismatch the last '*' takes one more
// character, which keeps the work at most name length x pattern length.
bool globMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starPattern = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether an entry is a directory, a regular file or neither (-1), following
// symbolic links; the directory's own type hint saves a stat where it can.
int entryType(DIR* handle, const struct dirent* e) {
  if (e->d_type == DT_DIR) return 1;
  if (e->d_type == DT_REG) return 0;
  if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return -1;
  struct stat st;
  if (fstatat(dirfd(handle), e->d_name, &st, 0) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return 1;
  if (S_ISREG(st.st_mode)) return 0;
  return -1;
}

}  // namespace

bool matchesPattern(std::string_view name, std::string_view pattern) {
  const std::size_t alternative = pattern.find(';');
  if (alternative != std::string_view::npos)
    return matchesPattern(name, pattern.substr(0, alternative)) ||
           matchesPattern(name, pattern.substr(alternative + 1));
  if (pattern == "*.*") return true;
  if (globMatch(name, pattern)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return globMatch(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

DirectorySearch::~DirectorySearch() {
  endSearch(*this);
}

void endSearch(DirectorySearch& search) {
  if (search.handle != nullptr) closedir(search.handle);
  search.handle = nullptr;
}

int findFirst(DirectorySearch& search, const std::string& directory, std::string_view pattern,
              int kinds) {
  endSearch(search);
  std::string dir = systemPath(directory);
  if (dir.empty()) dir = ".";
  search.handle = opendir(dir.c_str());
  if (search.handle == nullptr) return kSearchNoDirectory;
  search.kinds = kinds;
  search.pattern.assign(pattern);
  return findNext(search);
}

int findNext(DirectorySearch& search) {
  if (search.handle == nullptr) return kSearchEnd;
  for (;;) {
    errno = 0;
    const struct dirent* e = readdir(search.handle);
    if (e == nullptr) {
      endSearch(search);
      return kSearchEnd;
    }
    std::string_view name(e->d_name);
    bool dots = name == "." || name == "..";
    if (name.empty() || (name[0] == '.' && !dots && !(search.kinds & kSearchHidden))) continue;
    int type = dots ? 1 : entryType(search.handle, e);
    if (type == 1 && (search.kinds & kSearchDirectories)) {
      search.entry.name.assign(name);
      search.entry.isDirectory = true;
      return kSearchFound;
    }
    if (type == 0 && (search.kinds & kSearchFiles) && matchesPattern(name, search.pattern)) {
      search.entry.name.assign(name);
      search.entry.isDirectory = false;
      return kSearchFound;
    }
  }
}

bool listDirectory(const std::string& directory, std::string_view pattern, size_t limit,
                   std::vector<DirectoryEntry>& entries, size_t* cut) {
  entries.clear();
  if (cut != nullptr) *cut = 0;
  // The sort key: a directory's name with its '/', as lists show it.
  auto key = [](const DirectoryEntry& e) { return e.isDirectory ? e.name + '/' : e.name; };
  auto before = [&](const DirectoryEntry& a, const DirectoryEntry& b) { return key(a) < key(b); };
  // Each kind keeps only the `limit` first of its order as the directory is
  // read (a heap with the last kept one on top), so a huge directory costs no
  // more memory than a full list, and the list is the start of the sorted
  // whole rather than whatever the directory gives first.
  std::vector<DirectoryEntry> directories, files;
  size_t dropped = 0;
  auto keep = [&](std::vector<DirectoryEntry>& into, const DirectoryEntry& e) {
    if (limit == 0) {
      ++dropped;
      return;
    }
    if (into.size() < limit) {
      into.push_back(e);
      std::push_heap(into.begin(), into.end(), before);
      return;
    }
    ++dropped;
    if (!before(e, into.front())) return;
    std::pop_heap(into.begin(), into.end(), before);
    into.back() = e;
    std::push_heap(into.begin(), into.end(), before);
  };
  DirectorySearch search;
  int status = findFirst(search, directory, pattern, kSearchFiles | kSearchDirectories);
  if (status == kSearchNoDirectory) return false;
  for (; status == kSearchFound; status = findNext(search))
    keep(search.entry.isDirectory ? directories : files, search.entry);
  std::sort_heap(directories.begin(), directories.end(), before);
  std::sort_heap(files.begin(), files.end(), before);
  entries = std::move(directories);
  for (DirectoryEntry& f : files) {
    if (entries.size() >= limit) {
      ++dropped;
      continue;
    }
    entries.push_back(std::move(f));
  }
  if (cut != nullptr) *cut = dropped;
  return true;
}

}  // namespace kestrova
