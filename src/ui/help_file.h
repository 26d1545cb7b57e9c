// The reading side of the help file KESTRV.HLP: its index of numbered, named
// categories and the category texts, split into pages, with their ^Name^
// cross-references. Every offset and count in the file is distrusted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrova {

// The viewer reads each text line as at most this many characters; the rest
// of a longer line is read as the next line.
constexpr int kHelpLineLimit = 79;
// An index record: number (int16), name (30 bytes with its NUL), text offset (int32).
constexpr int kHelpRecordSize = 36;
constexpr int kHelpNameSize = 30;

// An open help file; closeHelpFile releases it.
struct HelpFile {
  std::FILE* file = nullptr;
  std::string path;
  int64_t size = 0;  // bytes, taken at open
};

struct HelpIndexEntry {
  int16_t category;
  std::string name;  // at most 29 characters
  int32_t offset;
};

// One cross-reference of a page: where its text stands and the name it names.
struct HelpCrossReference {
  int row;     // line of the page, from 0
  int column;  // display column of its first character
  std::string name;
};

struct HelpPage {
  int number = 0;                  // the page read, from 0 (the last one when asked past it)
  bool pagesBefore = false;        // number > 0
  bool pagesAfter = false;         // the page ended with a "*P" line
  std::vector<std::string> lines;  // as shown: caret pairs resolved, control bytes as blanks
  std::vector<HelpCrossReference> crossReferences;
};

// Opens the file for reading. On failure shows error 19 ("Can't open help
// file: ") with the path shortened for display and returns false.
bool openHelpFile(HelpFile& help, const std::string& path);
void closeHelpFile(HelpFile& help);

// The offset of the category's text, found by number through the index.
// Without the index marker, the number or a usable offset: shows error 30
// ("Key not found in help file: ") with the number in decimal, returns false.
bool findHelpCategory(HelpFile& help, int category, int32_t* offset);

// The same by name (compared without regard to case); error 30 names the name.
// `number`, when given, receives the category number found.
bool findHelpCategoryNamed(HelpFile& help, const std::string& name, int32_t* offset,
                           int* number = nullptr);

// Every index record, in file order (false when there is no index marker);
// at most 65536 records are taken.
bool readHelpIndex(HelpFile& help, std::vector<HelpIndexEntry>* index);

// Page `page` of the category whose text starts at `offset`: goes back to the
// first page and skips that many "*P" lines, stopping at the last page when
// "*E" or the end of the file comes first. Keeps at most `maxLines` lines of
// the page (the window's height); later lines are read past, not kept.
HelpPage readHelpPage(HelpFile& help, int32_t offset, int page, int maxLines);

// A stored text line as shown, with the cross-references it holds on `row`:
// ^Name^ shows Name and names a category, ^^ shows one caret, and a caret
// left open is shown as it stands.
std::string parseHelpLine(const std::string& raw, int row, std::vector<HelpCrossReference>* refs);

}  // namespace kestrova
