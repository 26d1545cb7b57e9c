// Arbitrary bytes as the help file KESTRV.HLP: the index, every category found
// by number and by name, every page of each, the caret rules and the
// cross-references named on them; then the help viewer on the headless screen,
// driven by a few keys taken from the end of the input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "ui/help_file.h"
#include "ui/help_viewer.h"

namespace {

using namespace kestrova;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

// Bounds that keep one input well under a second while still reaching pages
// and categories far into the file.
constexpr size_t kMaxCategories = 64;
constexpr int kMaxPages = 16;
constexpr size_t kMaxNamesFollowed = 64;
constexpr int kPageRows = kHelpBottom - kHelpTop - 1;

std::string helpPath;
int helpFd = -1;

bool writeInput(const uint8_t* data, size_t size) {
  if (ftruncate(helpFd, 0) != 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(helpFd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads pages of the category at `offset` until the last one, as PgDn would.
void readPages(HelpFile& help, int32_t offset, std::vector<std::string>* names) {
  for (int p = 0; p < kMaxPages; ++p) {
    HelpPage page = readHelpPage(help, offset, p, kPageRows);
    if (page.lines.size() > static_cast<size_t>(kPageRows)) std::abort();
    for (const HelpCrossReference& ref : page.crossReferences) {
      if (ref.row < 0 || ref.row >= static_cast<int>(page.lines.size())) std::abort();
      if (names->size() < kMaxNamesFollowed) names->push_back(ref.name);
    }
    if (page.number != p || !page.pagesAfter) break;
  }
}

void readEverything(const uint8_t* data, size_t size) {
  HelpFile help;
  if (!openHelpFile(help, helpPath)) return;
  std::vector<HelpIndexEntry> index;
  readHelpIndex(help, &index);
  std::set<int> numbers;
  std::set<std::string> named;
  std::vector<std::string> references;
  for (const HelpIndexEntry& e : index) {
    if (numbers.size() >= kMaxCategories) break;
    if (!numbers.insert(e.category).second) continue;
    int32_t offset = 0;
    if (findHelpCategory(help, e.category, &offset)) readPages(help, offset, &references);
    if (named.insert(e.name).second) {
      int number = 0;
      if (findHelpCategoryNamed(help, e.name, &offset, &number)) {
        readPages(help, offset, &references);
      }
    }
  }
  // The names the pages point at, whether or not any record carries them.
  // Following them adds names as it goes; the list is bounded, so this ends.
  for (size_t i = 0; i < references.size(); ++i) {
    const std::string name = references[i];
    if (!named.insert(name).second) continue;
    int32_t offset = 0;
    if (findHelpCategoryNamed(help, name, &offset)) readPages(help, offset, &references);
  }
  // The input's start as one line, longer than any the reader gives and
  // with line ends and NULs in it.
  std::vector<HelpCrossReference> refs;
  const std::string raw(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
  const std::string shown = parseHelpLine(raw, 0, &refs);
  if (shown.size() > raw.size()) std::abort();
  for (const HelpCrossReference& ref : refs) {
    if (ref.column < 0 || ref.column + ref.name.size() > shown.size()) std::abort();
  }
  closeHelpFile(help);
}

void scriptKey(uint8_t byte) {
  static const int kKeys[] = {kKeyPgDn,  kKeyPgUp,  kKeyDown, kKeyUp,  kKeyRight, kKeyLeft,
                              kKeyEnter, kKeyEnter, kKeyHome, kKeyEnd, kKeyTab,   kKeyEsc};
  // High bytes type a printable character (a cross-reference's hot key);
  // never Ctrl-C, which ends the program.
  const int key = byte < 0x80 ? kKeys[byte % (sizeof kKeys / sizeof kKeys[0])] : 0x20 + byte % 0x5F;
  scriptKeys({key});
}

// The viewer on `category`, with the keys the input ends in: its last byte
// says how many of the bytes before it are keys (the viewer reads Esc when
// the script runs out).
void runViewer(const uint8_t* data, size_t size, int category) {
  clearScript();
  if (size > 0) {
    size_t keys = data[size - 1] % 16;
    if (keys > size - 1) keys = size - 1;
    for (size_t i = size - 1 - keys; i < size - 1; ++i) scriptKey(data[i]);
  }
  resetHelpContext();
  setHelpCategory(category);
  showHelp();
  if (currentHelpCategory() != category) std::abort();
  clearScript();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  settings = builtInDefaults();
  char name[] = "/tmp/kestrova_help_fuzz_XXXXXX";
  helpFd = mkstemp(name);
  if (helpFd < 0) std::abort();
  helpPath = name;
  std::atexit([] { unlink(helpPath.c_str()); });
  startHeadlessScreen();
  defineHelp(helpPath);
  setHelpWindow(kHelpTop, kHelpLeft, kHelpBottom, kHelpRight, Frame::kSingle, true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(data, size)) std::abort();
  readEverything(data, size);
  // The viewer on the first category of the index and on the opening page.
  HelpFile help;
  std::vector<HelpIndexEntry> index;
  int first = 1;
  if (openHelpFile(help, helpPath) && readHelpIndex(help, &index) && !index.empty()) {
    first = index.front().category;
  }
  closeHelpFile(help);
  runViewer(data, size, first);
  if (first != kOpeningCategory) runViewer(data, size, kOpeningCategory);
  return 0;
}
