// Helpers the tests share: whole files, a private temporary directory, running
// a command through the shell, the headless screen read back whole, and help
// files built byte by byte as the help compiler lays them out.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/textwin/screen_backend.h"
#include "platform/textwin/text_screen.h"

namespace kestrova::test {

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held.
inline void writeWholeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A directory of its own under /tmp ("/tmp/<stem>-XXXXXX"), removed with
// everything in it; `path` is empty when it could not be made.
struct TempDir {
  std::string path;
  explicit TempDir(const std::string& stem = "kestrova-test") {
    std::string tmpl = "/tmp/" + stem + "-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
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
