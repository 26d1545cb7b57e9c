#include "ui/file_picker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/path_names.h"
#include "core/settings_record.h"
#include "platform/system/directory_search.h"
#include "platform/system/file_info.h"
#include "platform/textwin/key_reader.h"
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

namespace {

// The ways one picker can list a directory: a pattern, what the title shows
// after the directory, and its name in the Tab note. Tab goes to the next one.
struct PickView {
  std::string pattern, title, name;
};

std::string browse(const PickWindow& where, bool showTitle, std::string directory,
                   const std::vector<PickView>& views, std::size_t view,
                   const PickDecoration& decorate, int* status) {
  if (status != nullptr) *status = kPickFileBadDirectory;
  std::vector<PickEntry> entries;
  std::size_t cut = 0;
  if (directory.empty() || !readEntries(directory, views[view].pattern, entries, cut)) return "";

  const std::vector<int> switchKeys =
      views.size() > 1 ? std::vector<int>{kKeyTab} : std::vector<int>{};
  for (;;) {
    std::vector<std::string> shown;
    shown.reserve(entries.size());
    for (const PickEntry& e : entries) shown.push_back(e.key());
    const PickDecoration decoration = [&](WindowId window) {
      if (showTitle) {
        setWindowTitle(window, titleOf(directory, views[view].title, windowColumns(window)).c_str(),
                       settings.boldTextColor);
      }
      // A list that was cut says so, on the bottom frame left of the page notes.
      if (cut > 0) {
        const std::string note = " first " + std::to_string(entries.size()) + " of " +
                                 std::to_string(entries.size() + cut) + " ";
        writeFrameNote(window, true, 1, note.c_str(), settings.boldTextColor);
      }
      if (decorate) decorate(window);
      if (!switchKeys.empty()) {
        const std::string note = " Tab: " + views[(view + 1) % views.size()].name + " ";
        writeFrameNote(window, true, 16, cellText(note).c_str(), settings.boldTextColor);
      }
    };
    int key = 0, listed = kPickEscape;
    const int chosen = pickListOrKey(where, shown, 0, decoration, switchKeys, key, &listed);
    std::string next = directory;
    if (listed == kPickExitKey) {
      view = (view + 1) % views.size();
    } else if (chosen < 0) {
      if (status != nullptr) *status = kPickFileEscape;
      return "";
    } else {
      const PickEntry& entry = entries[static_cast<std::size_t>(chosen)];
      if (!entry.isDirectory) {
        if (status != nullptr) *status = kPickFileChosen;
        return directory + entry.name;
      }
      next = resolvedDirectory(directory + entry.name);
    }
    // A directory that cannot be entered (no permission, gone meanwhile)
    // leaves the user where they were, with a bell.
    std::vector<PickEntry> nextEntries;
    std::size_t nextCut = 0;
    if (next.empty() || !readEntries(next, views[view].pattern, nextEntries, nextCut)) {
      soundBell();
      if (!readEntries(directory, views[view].pattern, nextEntries, nextCut)) {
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

}  // namespace

std::string pickFile(const PickWindow& where, bool showTitle, const std::string& pattern,
                     const PickDecoration& decorate, int* status) {
  std::string filePattern = fileNameOf(pattern);
  if (filePattern.empty()) filePattern = "*";
  return browse(where, showTitle, resolvedDirectory(directoryOf(pattern)),
                {{filePattern, filePattern, filePattern}}, 0, decorate, status);
}

const char* const kPlotFileExtensions[10] = {".plt", ".hpgl", ".hpg", ".hp",  ".hp2",
                                             ".pcl", ".prn",  ".dmp", ".dmpl", ".spgl"};

std::string allPlotFilesPattern(const std::string& extension) {
  std::string pattern;
  for (const char* e : kPlotFileExtensions) pattern += std::string("*") + e + ";";
  return pattern + "*" + extension;
}

std::string pickPlotFile(const PickWindow& where, const std::string& directory,
                         const std::string& extension, const PickDecoration& decorate,
                         int* status) {
  const std::vector<PickView> views = {
      {"*" + extension, "*" + extension, "*" + extension},
      {allPlotFilesPattern(extension), " [All plot files]", "All plot files"}};
  const std::string resolved = resolvedDirectory(directory);
  // A directory without a file of the Plot File Extension opens on all plot files.
  std::size_t view = 0;
  std::vector<PickEntry> entries;
  std::size_t cut = 0;
  if (!resolved.empty() && readEntries(resolved, views[0].pattern, entries, cut) &&
      std::none_of(entries.begin(), entries.end(), [](const PickEntry& e) { return !e.isDirectory; }))
    view = 1;
  return browse(where, true, resolved, views, view, decorate, status);
}

}  // namespace kestrova
