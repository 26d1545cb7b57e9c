#include "platform/system/plot_file_names.h"

#include "platform/system/directory_search.h"
#include "platform/system/file_info.h"

namespace kestrova {

namespace {

char foldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

size_t nameStart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// Index of the extension's dot, npos when there is none (leading dots open
// the name, not an extension).
size_t extensionStart(const std::string& path) {
  size_t start = nameStart(path);
  while (start < path.size() && path[start] == '.') ++start;
  size_t dot = path.rfind('.');
  return (dot == std::string::npos || dot < start) ? std::string::npos : dot;
}

}  // namespace

std::string findPlotFile(const std::string& plot, const std::string& extension) {
  std::string wanted = systemPath(plot + extension);
  if (isRegularFile(wanted)) return wanted;

  size_t start = nameStart(wanted);
  std::string directory = wanted.substr(0, start);
  std::string base = wanted.substr(start, wanted.size() - start - extension.size());
  if (base.empty()) return wanted;

  DirectorySearch search;
  std::string best;
  // Hidden files too: ".hidden" opens ".hidden.plt".
  for (int status = findFirst(search, directory, "*", kSearchFiles | kSearchHidden);
       status == kSearchFound;
       status = findNext(search)) {
    const std::string& name = search.entry.name;
    if (name.size() != base.size() + extension.size() || name.compare(0, base.size(), base) != 0)
      continue;
    if (!sameIgnoringCase(std::string_view(name).substr(base.size()), extension)) continue;
    if (best.empty() || name < best) best = name;
  }
  return best.empty() ? wanted : directory + best;
}

namespace {

// 'l' when the letters of `text` are all lower case, 'u' when all upper case,
// 0 when mixed or none.
char caseOf(const std::string& text) {
  bool lower = false, upper = false;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  return lower == upper ? 0 : lower ? 'l' : 'u';
}

}  // namespace

std::string extensionInCaseOf(const std::string& model, const std::string& extension,
                              const std::string& fallback) {
  char wanted = caseOf(model);
  if (wanted == 0) wanted = caseOf(fallback);
  std::string result = extension;
  for (char& c : result) {
    if (wanted == 'l' && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (wanted == 'u' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string derivedFileName(const std::string& plotPath, const std::string& extension,
                            const std::string& fallback) {
  size_t dot = extensionStart(plotPath);
  std::string stem = dot == std::string::npos ? plotPath : plotPath.substr(0, dot);
  std::string model = dot == std::string::npos ? std::string() : plotPath.substr(dot);
  return stem + extensionInCaseOf(model, extension, fallback);
}

}  // namespace kestrova
