#include "core/path_names.h"

#include <vector>

namespace kestrova {

namespace {

// Index just past the last separator (0 when there is none).
size_t nameStart(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !isPathSeparator(path[i - 1])) --i;
  return i;
}

// Index of the extension's dot within `path`, or npos. Dots that open the
// file name (".profile", "..") are part of the name.
size_t extensionStart(std::string_view path) {
  size_t start = nameStart(path);
  while (start < path.size() && path[start] == '.') ++start;
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string_view::npos;
  return dot;
}

// Splits a path into display units: every component with the separator that
// follows it; the last unit (the file name) has none.
std::vector<std::string_view> splitUnits(std::string_view path) {
  std::vector<std::string_view> units;
  size_t begin = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (isPathSeparator(path[i])) {
      units.push_back(path.substr(begin, i + 1 - begin));
      begin = i + 1;
    }
  }
  units.push_back(path.substr(begin));
  return units;
}

// The shortening rule shared by paths and directories. Units are kept from the
// right while what is kept, plus the unit, plus one stays below limit - 6 (room
// for the "/.../" in front); the leftmost unit needs only to stay below limit,
// since keeping it means nothing was left out.
std::string shortenUnits(const std::vector<std::string_view>& units, int limit) {
  if (limit < 0) limit = 0;
  const long n = static_cast<long>(units.size());
  long kept = 0;   // characters kept so far
  long first = n;  // index of the leftmost unit kept
  while (first > 0) {
    long i = first - 1;
    long size = static_cast<long>(units[i].size());
    long bound = (i == 0) ? limit : limit - 6;
    if (kept + size + 1 >= bound) break;
    kept += size;
    first = i;
  }

  std::string result;
  if (first == 0) {
    for (std::string_view u : units) result.append(u);
    return result;
  }
  if (first < n) {
    // The separator that stands before the first kept unit is the one shown.
    char separator = units[first - 1].back();
    result.push_back(separator);
    result.append("...");
    result.push_back(separator);
    for (long i = first; i < n; ++i) result.append(units[i]);
    return result;
  }

  // Not even the last unit fits.
  std::string_view name = units[n - 1];
  long size = static_cast<long>(name.size());
  if (size + 3 < limit) return "..." + std::string(name);
  if (size < limit) return std::string(name);
  if (limit <= 3) return "";
  // Long names keep their tail behind the mark, so the list still tells them apart.
  return "..." + std::string(name.substr(name.size() - static_cast<size_t>(limit - 4)));
}

}  // namespace

bool isPathSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string directoryOf(std::string_view path) {
  return std::string(path.substr(0, nameStart(path)));
}

std::string fileNameOf(std::string_view path) {
  return std::string(path.substr(nameStart(path)));
}

std::string extensionOf(std::string_view path) {
  size_t dot = extensionStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string baseNameOf(std::string_view path) {
  size_t start = nameStart(path);
  size_t dot = extensionStart(path);
  return std::string(
      path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string directoryWithoutDrive(std::string_view path) {
  return directoryOf(path);
}

std::string pathWithoutExtension(std::string_view path) {
  return std::string(path.substr(0, extensionStart(path)));
}

std::string shortenPath(std::string_view path, int limit) {
  if (path.empty()) return "<None>";
  return shortenUnits(splitUnits(path), limit);
}

std::string shortenDirectory(std::string_view directory, int limit) {
  if (directory.empty() || directory == "<None>") return std::string(directory);
  std::vector<std::string_view> units = splitUnits(directory);
  // A directory ends in a separator; its last component carries it.
  if (units.size() > 1 && units.back().empty()) units.pop_back();
  return shortenUnits(units, limit);
}

}  // namespace kestrova
