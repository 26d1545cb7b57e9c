// The printer library and the printer selection: the library the build
// compiles, the compiler's refusals, and the dialog on libraries of every
// shape: one record, a cut-off record, a missing installed name, Esc, a
// missing library and one too long to list.

#include "settings/printer_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/printkit/printer_definition.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "printer_decoders.h"
#include "settings/printer_library.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::printerRecord;
using test::readFileBytes;
using test::TempDir;

const std::string kLibrary = std::string(KESTROVA_BIN_DIR) + "/KESTRV.PDL";
const std::string kCompiler = std::string(KESTROVA_BIN_DIR) + "/tools/kestrova_pdlc";

std::vector<uint8_t> builtInPrinterBytes() {
  const SettingsRecord d = builtInDefaults();
  const auto* p = reinterpret_cast<const uint8_t*>(&d.printer);
  return {p, p + sizeof d.printer};
}

std::vector<uint8_t> installedBytes() {
  const auto* p = reinterpret_cast<const uint8_t*>(&settings.printer);
  return {p, p + sizeof settings.printer};
}

TEST(PrinterLibrary, BuiltLibraryStartsWithTheDefaultAndEveryRecordIsWhole) {
  const std::vector<uint8_t> lib = readFileBytes(kLibrary);
  ASSERT_GE(lib.size(), 444u * 8);
  ASSERT_EQ(lib.size() % 444, 0u);
  EXPECT_TRUE(std::vector<uint8_t>(lib.begin(), lib.begin() + 444) == builtInPrinterBytes());
  std::vector<std::string> names;
  int escp = 0, pcl = 0;
  for (size_t at = 0; at < lib.size(); at += 444) {
    const uint8_t* r = &lib[at];
    const PrinterFields f = decodePrinterFields(r);
    SCOPED_TRACE(f.name);
    EXPECT_EQ(r[24], 0);
    EXPECT_EQ(r[49], 0);
    EXPECT_EQ(f.name.size(), 24u);
    EXPECT_GT(f.horizontalDpi, 0);
    EXPECT_GT(f.verticalDpi, 0);
    for (const std::string& n : names) EXPECT_NE(n, f.name);
    names.push_back(f.name);
    // Each slot lies in the sequence area and ends there.
    for (int s = 0; s < kSequenceSlots; ++s) {
      const int off = r[70 + 2 * s] | r[71 + 2 * s] << 8;
      ASSERT_LT(off, 352) << "slot " << s;
      size_t end = 92 + static_cast<size_t>(off);
      while (end < 444 && r[end] != 255) ++end;
      EXPECT_LT(end, 444u) << "slot " << s;
    }
    EXPECT_FALSE(sequenceBytes(r, kSlotLineStart).empty());
    (f.graphicsMode == 'V' ? escp : pcl)++;
  }
  EXPECT_GE(escp, 4);
  EXPECT_GE(pcl, 4);
}

class PrinterCompilerTest : public ::testing::Test {
 protected:
  int compile(const std::string& source) {
    test::writeWholeFile(dir_.file("p.txt"), source);
    int status = -1;
    output_ = test::runShell(test::shellQuote(kCompiler) + " " +
                                 test::shellQuote(dir_.file("p.txt")) + " " +
                                 test::shellQuote(dir_.file("KESTRV.PDL")) + " 2>&1",
                             &status);
    return status;
  }
  TempDir dir_{"kestrova_pdlc"};
  std::string output_;
};

TEST_F(PrinterCompilerTest, WritesTheFieldsWhereTheRecordHasThem) {
  // Numbers are decimal, leading zeros and all; a quoted name keeps its blanks.
  ASSERT_EQ(compile("printer \"  Test\"\nsecond Two\ncheck 1\nreverse 1\nshift 2\nmask 128\n"
                    "add 63\ndoubled 27\nmode Q\ndots 6 6 6\ndpi 144 072\nquery 5\nstep 3\n"
                    "spare 9\nseq 4 ESC \"*<CL>\" 0 NUL CR LF FF  # comment\nseq 10 \"z\"\nend\n"),
            0)
      << output_;
  std::vector<uint8_t> want = printerRecord("  Test", 'Q', 6, 6, 6, 144, 72, 3,
                                            {"", "", "", "", std::string("\x1b*<CL>\0\0\r\n\f", 11),
                                             "", "", "", "", "", "z"});
  std::memcpy(&want[25], "Two                     ", 24);
  want[50] = 1, want[51] = 1, want[52] = 2, want[53] = 0x80, want[54] = 63, want[55] = 27;
  want[64] = 5, want[68] = 9;
  EXPECT_TRUE(readFileBytes(dir_.file("KESTRV.PDL")) == want);
}

TEST_F(PrinterCompilerTest, RefusesBadSourcesAndLeavesTheLibrary) {
  const std::string ok = "mode V\ndots 8 8 8\ndpi 120 72\n";
  struct Case {
    std::string source, message;
  } cases[] = {
      {"printer " + std::string(25, 'x') + "\n" + ok + "end\n", ":1: a printer name has 1 to 24"},
      {"printer A\n" + ok + "seq 0 255\nend\n", ":5: \"255\" is no byte"},
      {"printer A\n" + ok, "has no end"},
      {"printer A\nmode V\nend\n", ":3: printer \"A\" needs mode, dots and dpi"},
      {"printer A\n" + ok + "seq 0 \"" + std::string(360, 'x') + "\"\nend\n", "there is room for 352"},
      {"printer A\n" + ok + "colour red\nend\n", ":5: unknown keyword \"colour\""},
      {"printer A\n" + ok + "seq 11 1\nend\n", ":5: seq takes a slot number"},
      {"printer A\nmode V\ndots 9 8 8\ndpi 120 72\nend\n", ":3: dots takes"},
      {"mode V\n", ":1: \"mode\" outside a printer"},
      {"printer A\n" + ok + "mask 0x80\nend\n", ":5: mask takes one number 0..255"},
      {"printer A\n" + ok + "seq 4 1\nseq 4 2\nend\n", ":6: seq 4 is given twice (first at line 5)"},
      {"printer A\n" + ok + "mode H\nend\n", ":5: mode is given twice (first at line 2)"},
      {"printer A\n" + ok + "end\nprinter A \n" + ok + "end\n",
       ":6: printer \"A\" is defined already at line 1"},
      {"printer \"A\" B\n" + ok + "end\n", ":1: a printer name is plain text or one quoted"},
      {"printer A\tB\n" + ok + "end\n", ":1: a printer name is plain text or one quoted"},
      {"", ":1: no printer"},
  };
  for (const Case& c : cases) {
    test::writeWholeFile(dir_.file("KESTRV.PDL"), "old");
    EXPECT_EQ(compile(c.source), 1) << c.source;
    EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
    EXPECT_EQ(test::readWholeFile(dir_.file("KESTRV.PDL")), "old");
  }
}

std::vector<std::string> listShown;
void captureList() { listShown = test::screenRows(); }

class PrinterSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    clearLastError();
    changesMade = false;
    listShown.clear();
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
    settings = builtInDefaults();
    changesMade = false;
  }
  std::string library(const std::vector<std::vector<uint8_t>>& records, size_t extra = 0) {
    std::string bytes;
    for (const auto& r : records) bytes.append(r.begin(), r.end());
    bytes.append(extra, 'x');
    test::writeWholeFile(dir_.file("KESTRV.PDL"), bytes);
    return dir_.file("KESTRV.PDL");
  }
  TempDir dir_{"kestrova_psel"};
};

std::vector<uint8_t> laser(const std::string& name) {
  return printerRecord(name, 'H', 8, 1, 1, 300, 300, 1, {"\x1b" "E"});
}

TEST_F(PrinterSelectionTest, ListOfTheLibraryWithTheBarOnTheInstalledPrinter) {
  // The installed FX-85 is the third record: Enter takes it again.
  const std::string path =
      library({laser("HP LaserJet"), laser("HP DeskJet"), builtInPrinterBytes(), laser("Other")});
  setHelpHook(captureList);
  scriptKeys({kKeyF1, kKeyEnter});
  EXPECT_EQ(selectPrinterFrom(path), 1);
  EXPECT_TRUE(installedBytes() == builtInPrinterBytes());
  EXPECT_TRUE(changesMade);
  ASSERT_EQ(listShown.size(), 25u);
  EXPECT_EQ(listShown[3].substr(20, 39).find(" Available Printers "), 9u) << listShown[3];
  EXPECT_EQ(listShown[24].substr(33, 12), " ESC Aborts ") << listShown[24];
  EXPECT_NE(listShown[4].find("HP LaserJet"), std::string::npos);
  EXPECT_NE(listShown[6].find("Epson FX-85"), std::string::npos);
  EXPECT_EQ(lastErrorCode(), -1);
  EXPECT_EQ(activeWindow(), kNoWindow);
}

TEST_F(PrinterSelectionTest, LibraryShapes) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> records;
    size_t extra;
    std::vector<int> keys;
    int installed;  // record index that becomes installed, -1 none
  };
  const std::vector<uint8_t> a = laser("Laser A"), b = laser("Laser B");
  const Case cases[] = {
      {"one record: the list starts on it", {a}, 0, {kKeyEnter}, 0},
      {"a cut-off record is not listed", {a}, 300, {kKeyDown, kKeyEnter}, 0},
      {"installed name not in the library: bar on the first", {a, b}, 0, {kKeyEnter}, 0},
      {"the second", {a, b}, 100, {kKeyDown, kKeyEnter}, 1},
      {"Esc", {a, b}, 0, {kKeyDown, kKeyEsc}, -1},
      {"no whole record", {}, 443, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    changesMade = false;
    clearLastError();
    const std::string path = library(c.records, c.extra);
    for (int k : c.keys) scriptKeys({k});
    EXPECT_EQ(selectPrinterFrom(path), c.installed >= 0 ? 1 : 0);
    EXPECT_EQ(scriptLength(), 0u);
    EXPECT_TRUE(installedBytes() == (c.installed >= 0 ? c.records[static_cast<size_t>(c.installed)]
                                                      : builtInPrinterBytes()));
    EXPECT_EQ(changesMade, c.installed >= 0);
    EXPECT_EQ(lastErrorCode(), -1);
    EXPECT_EQ(activeWindow(), kNoWindow);
  }
}

TEST_F(PrinterSelectionTest, MissingLibraryIsMessage21WithItsPath) {
  const std::string path = dir_.file("a/long/directory/name/for/the/library/KESTRV.PDL");
  EXPECT_EQ(selectPrinterFrom(path), 0);
  EXPECT_EQ(lastErrorCode(), 21);
  EXPECT_EQ(lastErrorText().rfind("Can't open printer definition library: ", 0), 0u);
  EXPECT_NE(lastErrorText().find("KESTRV.PDL"), std::string::npos);
  EXPECT_LT(lastErrorText().size(), std::string("Can't open printer definition library: ").size() + 30);
  EXPECT_TRUE(installedBytes() == builtInPrinterBytes());
  EXPECT_FALSE(changesMade);
}

TEST_F(PrinterSelectionTest, TooManyPrintersAreCutShortWithMessage20) {
  std::vector<std::vector<uint8_t>> many(kMaxLibraryPrinters + 5, laser("Many"));
  const std::string path = library(many);
  scriptKeys({kKeyEsc, kKeyEsc});  // the error box, then the list
  EXPECT_EQ(selectPrinterFrom(path), 0);
  EXPECT_EQ(lastErrorCode(), 20);
  EXPECT_EQ(lastErrorText(), "Not enough memory available for: All Printers");
}

TEST(PrinterLibraryRecords, ShortReadIsRefusedAndLeavesTheDefinition) {
  TempDir dir("kestrova_plib");
  const std::vector<uint8_t> rec = laser("Laser");
  std::string bytes(rec.begin(), rec.end());
  bytes.append(200, 'y');
  test::writeWholeFile(dir.file("lib"), bytes);
  std::FILE* f = std::fopen(dir.file("lib").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  PrinterDefinition out = builtInDefaults().printer;
  EXPECT_FALSE(readPrinterRecord(f, 1, out));
  EXPECT_FALSE(readPrinterRecord(f, -1, out));
  const SettingsRecord d = builtInDefaults();
  EXPECT_EQ(std::memcmp(&out, &d.printer, sizeof out), 0);
  EXPECT_TRUE(readPrinterRecord(f, 0, out));
  EXPECT_EQ(std::memcmp(&out, rec.data(), sizeof out), 0);
  std::fclose(f);
}

}  // namespace
}  // namespace kestrova
