// The help compiler: turns the help text source (data/help/kestrova_help.txt)
// into the binary help file KESTRV.HLP that the help viewer reads. It checks
// that every page fits the help window and every cross-reference has a target.
//
// Usage: kestrova_helpc SOURCE OUTPUT
// Errors are written as "SOURCE:LINE: what is wrong"; the exit status is then 1
// and OUTPUT is left as it was.
//
// A plain host program on purpose: it links nothing of the program itself, so
// it builds the same in the normal, sanitizer and fuzzing builds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "write_atomically.h"

namespace {

// The help window covers screen rows 3 to 24 and columns 0 to 79 with a
// single-line frame, which leaves 20 rows of 78 columns for a page.
constexpr int kPageRows = 20;
constexpr int kPageColumns = 78;
// The viewer reads each line of the help file as at most 79 characters.
constexpr int kFileLineLimit = 79;
// An index record holds the name in 30 bytes with its NUL.
constexpr int kNameLimit = 29;
constexpr int kRecordSize = 36;
constexpr const char* kIndexMarker = "*I\n";
constexpr const char* kLeaveViewer = "Start Kestrova";

struct Reference {
  std::string name;
  int line;
};

struct Page {
  std::vector<std::string> lines;  // as stored: carets still in place
  int firstLine = 0;               // source line of the page's start
  int errorsBefore = 0;            // errors reported before the page began
};

struct Category {
  int number = 0;
  std::string name;
  int line = 0;  // source line of its @category
  std::vector<Page> pages;
  std::vector<Reference> references;
};

struct Compiler {
  std::string sourceName;
  std::vector<Category> categories;
  int errors = 0;

  void error(int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", sourceName.c_str(), line, what.c_str());
    ++errors;
  }
};

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && equalNoCase(s.substr(0, n), prefix);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Width of a text line as the viewer shows it, collecting its cross-references.
// Returns -1 (after reporting) when a caret is left open.
int displayWidth(Compiler& c, int lineNo, const std::string& text, std::vector<Reference>* refs) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '^') {
      ++width;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '^') {  // "^^" is one literal caret
      ++width;
      ++i;
      continue;
    }
    size_t close = text.find('^', i + 1);
    if (close == std::string::npos) {
      c.error(lineNo, "cross-reference is not closed (write ^^ for a caret)");
      return -1;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    refs->push_back({name, lineNo});
    width += static_cast<int>(name.size());
    i = close;
  }
  return width;
}

void parseCategoryLine(Compiler& c, int lineNo, const std::string& rest) {
  // "@category NUMBER Name"
  size_t p = 0;
  while (p < rest.size() && rest[p] == ' ') ++p;
  size_t digitsStart = p;
  while (p < rest.size() && rest[p] >= '0' && rest[p] <= '9') ++p;
  std::string digits = rest.substr(digitsStart, p - digitsStart);
  if (digits.empty() || (p < rest.size() && rest[p] != ' ')) {
    c.error(lineNo, "@category needs a number and a name");
    return;
  }
  long number = digits.size() > 6 ? 1000000 : std::strtol(digits.c_str(), nullptr, 10);
  std::string name = trim(rest.substr(p));
  if (number < 1 || number > 32767) {
    c.error(lineNo, "category number " + digits + " is outside 1 to 32767");
    return;
  }
  if (name.empty()) {
    c.error(lineNo, "category " + digits + " has no name");
    return;
  }
  if (name.size() > static_cast<size_t>(kNameLimit)) {
    c.error(lineNo, "category name \"" + name + "\" is longer than 29 characters");
    return;
  }
  if (name.find('^') != std::string::npos) {
    c.error(lineNo, "category name \"" + name + "\" contains a caret");
    return;
  }
  for (const Category& other : c.categories) {
    if (other.number == number) {
      c.error(lineNo,
              "category " + digits + " is already defined at line " + std::to_string(other.line));
      return;
    }
    if (equalNoCase(other.name, name)) {
      c.error(lineNo, "category name \"" + name + "\" is already used at line " +
                          std::to_string(other.line));
      return;
    }
  }
  Category cat;
  cat.number = static_cast<int>(number);
  cat.name = name;
  cat.line = lineNo;
  cat.pages.emplace_back();
  cat.pages.back().firstLine = lineNo;
  cat.pages.back().errorsBefore = c.errors;
  c.categories.push_back(cat);
}

// Blank lines at the end of a page are layout in the source, not page text.
void dropTrailingBlanks(Page& page) {
  while (!page.lines.empty() && trim(page.lines.back()).empty()) page.lines.pop_back();
}

void closePage(Compiler& c, Category& cat, int lineNo) {
  Page& page = cat.pages.back();
  dropTrailingBlanks(page);
  // A page whose lines were all refused has been reported already.
  if (page.lines.empty() && c.errors == page.errorsBefore) {
    c.error(lineNo, "page " + std::to_string(cat.pages.size()) + " of category " +
                        std::to_string(cat.number) + " has no text");
  }
}

void parseSource(Compiler& c, std::FILE* in) {
  std::string line;
  int lineNo = 0;
  bool inCategory = false;  // false also after an @category that was rejected
  bool seenAny = false;
  int ch;
  bool more = true;
  while (more) {
    line.clear();
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    if (ch == EOF) {
      more = false;
      if (line.empty()) break;
    }
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '@') {
      size_t sp = line.find(' ');
      std::string word = line.substr(0, sp);
      std::string rest = sp == std::string::npos ? "" : line.substr(sp);
      if (word == "@category") {
        if (inCategory) closePage(c, c.categories.back(), lineNo);
        size_t before = c.categories.size();
        parseCategoryLine(c, lineNo, rest);
        inCategory = c.categories.size() > before;
        seenAny = true;
      } else if (word == "@page") {
        if (!trim(rest).empty()) {
          c.error(lineNo, "@page takes nothing after it");
        } else if (!inCategory) {
          if (!seenAny) c.error(lineNo, "@page before the first @category");
        } else {
          Category& cat = c.categories.back();
          closePage(c, cat, lineNo);
          cat.pages.emplace_back();
          cat.pages.back().firstLine = lineNo;
          cat.pages.back().errorsBefore = c.errors;
        }
      } else {
        c.error(lineNo, "unknown directive " + word + " (known: @category, @page)");
      }
      continue;
    }

    // A text line. A leading backslash lets a line start with # or @.
    std::string text = line;
    bool escaped = !text.empty() && text[0] == '\\';
    if (escaped) text.erase(0, 1);
    if (!inCategory) {
      if (!seenAny && !trim(text).empty()) c.error(lineNo, "text before the first @category");
      continue;
    }
    Category& cat = c.categories.back();
    Page& page = cat.pages.back();
    // Blank lines before a page's text are layout; a lone backslash keeps one.
    if (page.lines.empty() && !escaped && trim(text).empty()) continue;

    bool printable = true;
    for (unsigned char u : text) {
      if (u < 0x20 || u > 0x7E) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "character 0x%02X is not printable ASCII%s", u,
                      u == '\t' ? " (use blanks, not tabs)" : "");
        c.error(lineNo, buf);
        printable = false;
        break;
      }
    }
    if (!printable) continue;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (startsWithNoCase(text, "*P") || startsWithNoCase(text, "*E")) {
      c.error(lineNo, "a text line may not begin with *P or *E (they mark page and category ends)");
      continue;
    }
    if (text.size() > static_cast<size_t>(kFileLineLimit)) {
      c.error(lineNo,
              "line holds " + std::to_string(text.size()) + " characters; the help file allows 79");
      continue;
    }
    int width = displayWidth(c, lineNo, text, &cat.references);
    if (width < 0) continue;
    if (width > kPageColumns) {
      c.error(lineNo,
              "line is " + std::to_string(width) + " columns wide; the help window shows 78");
      continue;
    }
    page.lines.push_back(text);
    if (page.lines.size() == static_cast<size_t>(kPageRows) + 1) {
      c.error(lineNo, "page is longer than the 20 rows of the help window (add @page)");
    }
  }
  if (inCategory) closePage(c, c.categories.back(), lineNo);
  if (c.categories.empty() && c.errors == 0) c.error(lineNo, "no @category in the source");
}

void checkReferences(Compiler& c) {
  for (const Category& cat : c.categories) {
    for (const Reference& ref : cat.references) {
      if (ref.name == kLeaveViewer) continue;
      bool found = false;
      for (const Category& target : c.categories)
        found = found || equalNoCase(target.name, ref.name);
      if (!found) c.error(ref.line, "cross-reference to unknown category \"" + ref.name + "\"");
    }
  }
}

void putLe16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void putLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putRecord(std::string& out, int number, const std::string& name, int32_t offset) {
  putLe16(out, static_cast<uint16_t>(number));
  char field[30] = {};
  std::memcpy(field, name.data(), name.size());  // name is at most 29 characters
  out.append(field, sizeof field);
  putLe32(out, static_cast<uint32_t>(offset));
}

// The index marker line, one record per category, the closing record with
// offset -1, then each category's pages separated by *P and ended by *E.
std::string buildHelpFile(const Compiler& c) {
  std::string texts;
  std::vector<int32_t> offsets;
  size_t indexEnd = std::strlen(kIndexMarker) + (c.categories.size() + 1) * kRecordSize;
  for (const Category& cat : c.categories) {
    offsets.push_back(static_cast<int32_t>(indexEnd + texts.size()));
    for (size_t p = 0; p < cat.pages.size(); ++p) {
      if (p > 0) texts += "*P\n";
      for (const std::string& line : cat.pages[p].lines) texts += line + "\n";
    }
    texts += "*E\n";
  }
  std::string out = kIndexMarker;
  for (size_t i = 0; i < c.categories.size(); ++i) {
    putRecord(out, c.categories[i].number, c.categories[i].name, offsets[i]);
  }
  putRecord(out, 0, "", -1);
  return out + texts;
}

// Writes through a temporary file beside the target, so a failed run never
// leaves a half-written help file behind.
bool writeAtomically(const std::string& path, const std::string& data) {
  return kestrova::tools::writeAtomically(path, data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE OUTPUT\n", argc > 0 ? argv[0] : "kestrova_helpc");
    return 2;
  }
  Compiler c;
  c.sourceName = argv[1];
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "%s: cannot open: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  parseSource(c, in);
  std::fclose(in);
  checkReferences(c);
  if (c.errors > 0) return 1;
  return writeAtomically(argv[2], buildHelpFile(c)) ? 0 : 1;
}
