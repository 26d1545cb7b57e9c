// Helpers the tests share: whole files and directory listings, a private
// temporary directory, running a command through the shell or a Python tool
// under tests/tools, the settings record's marker found in a program file, the
// headless screen read back whole, and help files built byte by byte as the
// help compiler lays them out.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/textwin/screen_backend.h"
#include "platform/textwin/text_screen.h"
#include "xvfb_display.h"

namespace kestrova::test {

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
  const std::string text = readWholeFile(path);
  return {text.begin(), text.end()};
}

// Replaces whatever the file held.
inline void writeWholeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
// The same, then gives the file the permissions `mode`.
inline void writeWholeFile(const std::string& path, const std::string& text, mode_t mode) {
  writeWholeFile(path, text);
  chmod(path.c_str(), mode);
}

inline bool fileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The names in `dir` other than "." and "..", hidden ones included, sorted;
// none when it cannot be read.
inline std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A directory of its own under /tmp ("/tmp/<stem>-XXXXXX"), removed with
// everything in it, read-only directories a test made included; `path` is
// empty when it could not be made.
struct TempDir {
  std::string path;
  explicit TempDir(const std::string& stem = "kestrova-test") {
    std::string tmpl = "/tmp/" + stem + "-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~TempDir() {
    if (path.empty()) return;
    makeRemovable(path);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }

 private:
  // Gives the owner every right on each directory below `dir` (never through
  // a symbolic link), so that their entries can go.
  static void makeRemovable(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (it->is_directory(kind) && !it->is_symlink(kind)) makeRemovable(it->path());
    }
  }
};

// Single quotes for sh.
inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`
// (-1 when it could not be run or did not exit).
inline std::string runShell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int raw = pclose(p);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// The settings record's marker in the program file, spelt so that the test
// binary does not hold it as a string.
inline std::string settingsMarker() {
  return std::string("Self") + "Mod";
}

// Every offset in `bytes` at which the marker starts.
inline std::vector<size_t> settingsMarkerOffsets(const std::vector<uint8_t>& bytes) {
  const std::string m = settingsMarker();
  std::vector<size_t> at;
  for (size_t i = 0; i + m.size() <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], m.data(), m.size()) == 0) at.push_back(i);
  return at;
}

// Whether /usr/bin/python3 has ezdxf, which the DXF tools under tests/tools read with.
inline bool ezdxfAvailable() {
  static const int status = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1");
  return status == 0;
}

// Runs a Python tool under tests/tools with /usr/bin/python3: its file name
// and arguments (quoted for sh) in `toolAndArgs`. Its output, errors included,
// and its exit status in `status`.
inline std::string runTestTool(const std::string& toolAndArgs, int* status = nullptr) {
  return runShell(std::string("/usr/bin/python3 ") + KESTROVA_SOURCE_DIR + "/tests/tools/" +
                      toolAndArgs + " 2>&1",
                  status);
}

// The text of every screen row, top to bottom.
inline std::vector<std::string> screenRows() {
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenRows; ++r) rows.push_back(screenRowText(r));
  return rows;
}

// The attribute of every cell, by row and column.
inline std::vector<std::vector<int>> screenAttributes() {
  std::vector<std::vector<int>> attrs;
  for (int r = 0; r < kScreenRows; ++r) {
    std::vector<int> row;
    for (int c = 0; c < kScreenColumns; ++c) row.push_back(screenAttribute(r, c));
    attrs.push_back(row);
  }
  return attrs;
}

// One 36-byte index record of a help file: number, name padded to 30 bytes,
// offset of the text; all little-endian.
inline std::string helpIndexRecord(int number, const std::string& name, int32_t offset) {
  std::string r;
  r.push_back(static_cast<char>(number & 0xFF));
  r.push_back(static_cast<char>((number >> 8) & 0xFF));
  std::string field = name;
  field.resize(30, '\0');
  r += field;
  uint32_t u = static_cast<uint32_t>(offset);
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  return r;
}

struct HelpTopic {
  int number;
  std::string name;
  std::string text;  // as stored, marks included
};

// A help file laid out as the compiler lays it out, from ready-made texts.
inline std::string buildHelpFile(const std::vector<HelpTopic>& topics,
                                 const std::string& marker = "*I\n") {
  int32_t offset = static_cast<int32_t>(marker.size() + (topics.size() + 1) * 36);
  std::string index, texts;
  for (const HelpTopic& t : topics) {
    index += helpIndexRecord(t.number, t.name, offset + static_cast<int32_t>(texts.size()));
    texts += t.text;
  }
  return marker + index + helpIndexRecord(0, "", -1) + texts;
}

}  // namespace kestrova::test
