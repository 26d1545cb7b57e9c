#include "ui/file_picker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/path_names.h"
#include "core/settings_record.h"
#include "platform/system/directory_search.h"
#include "platform/system/file_info.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

// The directory as the system resolves it (links and ".." followed), with a
// trailing '/': what a change into it followed by asking for the current
// directory would give, without changing anything. "" when it does not resolve.
std::string resolvedDirectory(const std::string& path) {
  char* real = realpath(path.empty() ? "." : systemPath(path).c_str(), nullptr);
  if (real == nullptr) return "";
  std::string dir(real);
  std::free(real);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

struct PickEntry {
  std::string name;  // as the directory holds it
  bool isDirectory;
  std::string key() const { return isDirectory ? name + '/' : name; }
};

// `cut` receives how many entries the list had no room for.
bool readEntries(const std::string& directory, const std::string& filePattern,
                 std::vector<PickEntry>& out, std::size_t& cut) {
  std::vector<DirectoryEntry> found;
  if (!listDirectory(directory, filePattern, kMaxPickFileEntries, found, &cut)) return false;
  out.clear();
  out.reserve(found.size());
  for (DirectoryEntry& e : found) out.push_back({std::move(e.name), e.isDirectory});
  // std::string compares as unsigned bytes, so this is the byte order.
  std::sort(out.begin(), out.end(),
            [](const PickEntry& a, const PickEntry& b) { return a.key() < b.key(); });
  return true;
}

// The title " DIRECTORY/PATTERN ", the directory shortened when the whole would
// not fit on the top frame between its corners.
std::string titleOf(const std::string& directory, const std::string& filePattern, int room) {
  std::string title = " " + directory + filePattern + " ";
  if (static_cast<int>(title.size()) > room) {
    const int limit = room - 2 - static_cast<int>(filePattern.size());
    title = " " + shortenDirectory(directory, limit) + filePattern + " ";
  }
  return cellText(title);
}

}  // namespace

bool listPickFileEntries(const std::string& directory, const std::string& filePattern,
                         std::vector<std::string>& entries) {
  std::vector<PickEntry> found;
  std::size_t cut = 0;
  if (!readEntries(directory, filePattern, found, cut)) return false;
  entries.clear();
  for (const PickEntry& e : found) entries.push_back(e.key());
  return true;
}

std::string pickFile(const PickWindow& where, bool showTitle, const std::string& pattern,
                     const PickDecoration& decorate, int* status) {
  if (status != nullptr) *status = kPickFileBadDirectory;
  std::string filePattern = fileNameOf(pattern);
  if (filePattern.empty()) filePattern = "*";
  std::string directory = resolvedDirectory(directoryOf(pattern));
  std::vector<PickEntry> entries;
  std::size_t cut = 0;
  if (directory.empty() || !readEntries(directory, filePattern, entries, cut)) return "";

  for (;;) {
    std::vector<std::string> shown;
    shown.reserve(entries.size());
    for (const PickEntry& e : entries) shown.push_back(e.key());
    const PickDecoration decoration = [&](WindowId window) {
      if (showTitle) {
        setWindowTitle(window, titleOf(directory, filePattern, windowColumns(window)).c_str(),
                       settings.boldTextColor);
      }
      // A list that was cut says so, on the bottom frame left of the page notes.
      if (cut > 0) {
        const std::string note = " first " + std::to_string(entries.size()) + " of " +
                                 std::to_string(entries.size() + cut) + " ";
        writeFrameNote(window, true, 1, note.c_str(), settings.boldTextColor);
      }
      if (decorate) decorate(window);
    };
    const int chosen = pickList(where, shown, 0, decoration);
    if (chosen < 0) {
      if (status != nullptr) *status = kPickFileEscape;
      return "";
    }
    const PickEntry& entry = entries[static_cast<std::size_t>(chosen)];
    if (!entry.isDirectory) {
      if (status != nullptr) *status = kPickFileChosen;
      return directory + entry.name;
    }
    // A directory that cannot be entered (no permission, gone meanwhile)
    // leaves the user where they were, with a bell.
    std::string next = resolvedDirectory(directory + entry.name);
    std::vector<PickEntry> nextEntries;
    std::size_t nextCut = 0;
    if (next.empty() || !readEntries(next, filePattern, nextEntries, nextCut)) {
      soundBell();
      if (!readEntries(directory, filePattern, nextEntries, nextCut)) {
        if (status != nullptr) *status = kPickFileBadDirectory;
        return "";
      }
    } else {
      directory = std::move(next);
    }
    entries = std::move(nextEntries);
    cut = nextCut;
  }
}

}  // namespace kestrova
