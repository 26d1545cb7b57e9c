#include "ui/help_file.h"

#include <sys/stat.h>

#include <cstring>

#include "core/error_report.h"
#include "core/path_names.h"
#include "platform/system/file_info.h"

namespace kestrova {

namespace {

constexpr size_t kMaxIndexRecords = 65536;

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// "*P", "*E" and "*I" are recognised by a line's first two characters.
bool isMark(const std::string& line, char letter) {
  return line.size() >= 2 && line[0] == '*' && upper(line[1]) == letter;
}

// Reads one line of at most kHelpLineLimit characters; the line end (LF or
// CR LF) is consumed when it follows. False at the end of the file.
bool readLine(std::FILE* f, std::string* line) {
  line->clear();
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (;;) {
    if (c == EOF || c == '\n') return true;
    if (c == '\r') {
      int next = std::fgetc(f);
      if (next == '\n' || next == EOF) return true;
      std::ungetc(next, f);
    }
    line->push_back(static_cast<char>(c));
    if (line->size() == static_cast<size_t>(kHelpLineLimit)) {
      // A line end right after the limit belongs to this line.
      long at = std::ftell(f);
      int next = std::fgetc(f);
      if (next == '\r') next = std::fgetc(f);
      if (next != '\n' && next != EOF && at >= 0) std::fseek(f, at, SEEK_SET);
      return true;
    }
    c = std::fgetc(f);
  }
}

// Positions the file just after the index marker line; false without one.
bool seekIndex(HelpFile& help) {
  if (help.file == nullptr || std::fseek(help.file, 0, SEEK_SET) != 0) return false;
  int first = std::fgetc(help.file);
  int second = first == EOF ? EOF : std::fgetc(help.file);
  if (first != '*' || (second != 'I' && second != 'i')) return false;
  // The marker line may carry more text; the records begin after its line feed.
  int c;
  while ((c = std::fgetc(help.file)) != EOF && c != '\n') {
  }
  return c == '\n';
}

// The next index record; false at the end of the file or the closing record.
bool nextRecord(HelpFile& help, HelpIndexEntry* entry) {
  unsigned char raw[kHelpRecordSize];
  if (std::fread(raw, 1, sizeof raw, help.file) != sizeof raw) return false;
  entry->category = static_cast<int16_t>(static_cast<uint16_t>(raw[0] | (raw[1] << 8)));
  const char* name = reinterpret_cast<const char*>(raw + 2);
  entry->name.assign(name, strnlen(name, kHelpNameSize));
  uint32_t offset = static_cast<uint32_t>(raw[32]) | static_cast<uint32_t>(raw[33]) << 8 |
                    static_cast<uint32_t>(raw[34]) << 16 | static_cast<uint32_t>(raw[35]) << 24;
  entry->offset = static_cast<int32_t>(offset);
  return entry->offset != -1;
}

// Finds the first record for which `matches` holds; its offset must lie in the file.
template <typename Match>
bool findRecord(HelpFile& help, Match matches, int32_t* offset, int* number = nullptr) {
  if (!seekIndex(help)) return false;
  HelpIndexEntry entry;
  while (nextRecord(help, &entry)) {
    if (!matches(entry)) continue;
    if (entry.offset < 0 || entry.offset > help.size) return false;
    *offset = entry.offset;
    if (number != nullptr) *number = entry.category;
    return true;
  }
  return false;
}

}  // namespace

bool openHelpFile(HelpFile& help, const std::string& path) {
  closeHelpFile(help);
  help.path = path;
  // A regular file only: a FIFO by that name would hold start-up at the open.
  help.file = openRegularFile(path);
  struct stat st;
  if (help.file != nullptr && fstat(fileno(help.file), &st) != 0) {
    std::fclose(help.file);
    help.file = nullptr;
  }
  if (help.file == nullptr) {
    showError(19, shortenPath(path, 40).c_str());
    return false;
  }
  help.size = st.st_size;
  return true;
}

void closeHelpFile(HelpFile& help) {
  if (help.file != nullptr) std::fclose(help.file);
  help.file = nullptr;
  help.size = 0;
}

bool findHelpCategory(HelpFile& help, int category, int32_t* offset) {
  if (findRecord(
          help, [category](const HelpIndexEntry& e) { return e.category == category; }, offset)) {
    return true;
  }
  showError(30, std::to_string(category).c_str());
  return false;
}

bool findHelpCategoryNamed(HelpFile& help, const std::string& name, int32_t* offset, int* number) {
  if (findRecord(
          help, [&name](const HelpIndexEntry& e) { return equalNoCase(e.name, name); }, offset,
          number)) {
    return true;
  }
  showError(30, name.c_str());
  return false;
}

bool readHelpIndex(HelpFile& help, std::vector<HelpIndexEntry>* index) {
  index->clear();
  if (!seekIndex(help)) return false;
  HelpIndexEntry entry;
  while (index->size() < kMaxIndexRecords && nextRecord(help, &entry)) index->push_back(entry);
  return true;
}

std::string parseHelpLine(const std::string& raw, int row, std::vector<HelpCrossReference>* refs) {
  std::string shown;
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '^' && i + 1 < raw.size() && raw[i + 1] == '^') {
      shown.push_back('^');
      i += 2;
      continue;
    }
    if (c == '^') {
      size_t close = raw.find('^', i + 1);
      if (close != std::string::npos) {
        std::string name = raw.substr(i + 1, close - i - 1);
        refs->push_back({row, static_cast<int>(shown.size()), name});
        shown += name;
        i = close + 1;
        continue;
      }
    }
    shown.push_back(c);
    ++i;
  }
  // Control bytes (a NUL among them) would upset the window text; show blanks.
  for (char& ch : shown) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  }
  for (HelpCrossReference& ref : *refs) {
    for (char& ch : ref.name) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    }
  }
  return shown;
}

HelpPage readHelpPage(HelpFile& help, int32_t offset, int page, int maxLines) {
  HelpPage result;
  if (help.file == nullptr || offset < 0 || offset > help.size) return result;
  if (std::fseek(help.file, offset, SEEK_SET) != 0) return result;

  // Skip whole pages; the page before a "*E" or the end of the file is the last.
  long pageStart = offset;
  std::string line;
  int number = 0;
  while (number < page) {
    bool nextPage = false;
    while (readLine(help.file, &line)) {
      if (isMark(line, 'P')) {
        nextPage = true;
        break;
      }
      if (isMark(line, 'E')) break;
    }
    if (!nextPage) break;
    ++number;
    pageStart = std::ftell(help.file);
  }
  if (pageStart < 0 || std::fseek(help.file, pageStart, SEEK_SET) != 0) return result;

  result.number = number;
  result.pagesBefore = number > 0;
  int row = 0;
  while (readLine(help.file, &line)) {
    if (isMark(line, 'P')) {
      result.pagesAfter = true;
      break;
    }
    if (isMark(line, 'E')) break;
    if (row < maxLines) {
      std::vector<HelpCrossReference> refs;
      result.lines.push_back(parseHelpLine(line, row, &refs));
      result.crossReferences.insert(result.crossReferences.end(), refs.begin(), refs.end());
      ++row;
    }
  }
  return result;
}

}  // namespace kestrova
