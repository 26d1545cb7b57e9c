// The print kit: placeholders and sequences of a printer definition, the
// scaled and turned picture, and the bytes each raster method sends, read
// back by independent ESC/P and PCL decoders and compared dot for dot with
// the screen as it should stand on paper.

#include "platform/printkit/print_kit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_record.h"
#include "platform/printkit/spooler.h"
#include "printer_decoders.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::decodeEscP;
using test::decodePcl;
using test::DotPage;
using test::printerRecord;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Copies the printer part of the built-in default settings out as raw bytes. The copy is returned
// by value, so it outlives the local settings record it is read from.
std::vector<uint8_t> fx85() {
  SettingsRecord d = builtInDefaults();
  const auto* p = reinterpret_cast<const uint8_t*>(&d.printer);
  return {p, p + sizeof d.printer};
}

// A picture no shift or turn leaves unchanged: a block in the top left, a
// diagonal, a lone column near the right edge and pixels in three colours on
// a background of colour `background`.
PixelBitmap fixture(uint8_t background = 0) {
  PixelBitmap b(40, 30, background);
  for (int y = 2; y < 9; ++y)
    for (int x = 1; x < 12; ++x) b.at(x, y) = 4;
  // The diagonal runs from (5, 1) to (32, 28) and crosses the block. Its colour, like the others
  // drawn here (2, 4 and 7), differs from both 0 and 1, so the same pixels count as ink on either
  // background the tests use.
  for (int i = 0; i < 28; ++i) b.at(5 + i, 1 + i) = 15;
  for (int y = 0; y < 30; y += 2) b.at(37, y) = 2;
  // These two corner pixels put ink in the last row and the last column, so a print that loses its
  // edge by rounding fails the comparison.
  b.at(0, 29) = 7;
  b.at(39, 0) = 7;
  return b;
}

// The screen as the paper should show it: each dot takes the pixel under
// its centre; landscape turns the screen a quarter to the left.
DotPage expectedPaper(const PixelBitmap& b, int paper, int hf, int vf, bool landscape,
                      int shift = 0) {
  DotPage p;
  // Scale factors are dots per 1000 pixels. The centre of dot d lies at d + 1/2 dots, which is
  // pixel (2d + 1) * 1000 / (2f), kept in integers by doubling both sides. With f = 1464, dot 57
  // gives 115000 / 2928 = 39, the last of 40 columns.
  auto source = [](int d, int f, int n) {
    long long s = (2LL * d + 1) * 1000 / (2LL * f);
    return static_cast<int>(std::min<long long>(s, n - 1));
  };
  // The factors stay with the axes of the picture, not of the paper, so in landscape the paper
  // width comes from the picture height and vf. A 40 by 30 picture at 1464 and 878 gives 58 by 26
  // dots; landscape at 1037 and 1728 gives 51 by 41.
  const int across = landscape ? b.h * vf / 1000 : b.w * hf / 1000;
  const int down = landscape ? b.w * hf / 1000 : b.h * vf / 1000;
  p.width = across;
  p.height = down;
  p.dots.assign(static_cast<size_t>(across) * down, 0);
  for (int y = 0; y < down; ++y)
    for (int x = 0; x < across; ++x) {
      int sx, sy;
      if (!landscape) {
        sx = source(x, hf, b.w);
        sy = source(y, vf, b.h);
      } else {
        sx = source(y, hf, b.w);
        // In landscape, going down the paper walks the screen columns from the left, and going
        // across walks the screen rows from the bottom up. The top left dot therefore shows the
        // bottom left pixel.
        sy = b.h - 1 - source(x, vf, b.h);
      }
      // A nonzero shift moves the ink sideways and drops what leaves the page. It yields a
      // deliberately wrong page, with which a test shows that the comparison notices one column.
      const int px = x + shift;
      if (px >= 0 && px < across && b.pixels[static_cast<size_t>(sy) * b.w + sx] != paper)
        p.dots[static_cast<size_t>(y) * across + px] = 1;
    }
  return p;
}

// Every dot of `got` against `want`; dots beyond `want` must be blank.
std::string comparePages(const DotPage& got, const DotPage& want) {
  // Both pages are scanned to the larger of their sizes, because a decoded page grows only as far
  // as its ink and may be smaller than the expected one. DotPage::at reads as blank outside a
  // page, so missing blank margins do not count as differences. An empty result means a match.
  int wrong = 0;
  std::string first;
  for (int y = 0; y < std::max(got.height, want.height); ++y)
    for (int x = 0; x < std::max(got.width, want.width); ++x)
      if (got.at(x, y) != want.at(x, y)) {
        if (wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
  return wrong == 0 ? std::string() : std::to_string(wrong) + " dots differ, first at " + first;
}

// Collects what the kit sends into memory owned by the caller. It holds plain pointers, so the
// vector and the flag must outlive the device, which is handed over to the kit. Writes are
// appended, so how the kit divides its output into calls does not matter.
struct CaptureDevice : PrintDevice {
  std::vector<uint8_t>* bytes;
  bool* complete;
  CaptureDevice(std::vector<uint8_t>* b, bool* c) : bytes(b), complete(c) {}
  bool write(const uint8_t* d, size_t n) override {
    bytes->insert(bytes->end(), d, d + n);
    return true;
  }
  bool finish(bool c) override {
    *complete = c;
    return true;
  }
};

struct PrintRun {
  std::vector<uint8_t> bytes;
  bool complete = false;
  // printScreen is expected to answer 1 for a finished print and 0 for a stopped one, so -1 shows
  // that no result was stored.
  int result = -1;
};

// Runs one whole print into memory. The printer number passed to openDevice counts from 1. The
// output is closed while `run` still exists, because the device writes through pointers to its
// members.
PrintRun print(const std::vector<uint8_t>& record, const PixelSource& picture, int hf, int vf,
               bool landscape, int paper = 0, PrintProgress progress = {}) {
  PrintRun run;
  PrintKit kit;
  kit.usePrinterDefinitions(record.data(), 1);
  // This expectation only records a failure and carries on, since the fatal ASSERT forms need a
  // function that returns void.
  EXPECT_TRUE(kit.openDevice(std::make_unique<CaptureDevice>(&run.bytes, &run.complete), 1));
  kit.setOrientation(landscape ? 1 : 0);
  kit.setPaperColour(paper);
  kit.setProgressCallback(std::move(progress));
  kit.setScale(hf, vf);
  run.result = kit.printScreen(picture);
  kit.closeOutput(1);
  return run;
}

// Kept apart from the text that follows it because a hex escape takes in as many hex digits as it
// finds: "\x1bE" would be read as one number, not as ESC and the letter E.
const std::string kEsc = "\x1b";

// The sequences fill the slots in order: reset, an empty one, line spacing, spacing restored,
// start of a graphics line, end of line, end of page. ESC 3 with 24 feeds 24/180 inch, which at
// 180 dpi is 24 dot rows, so one band joins the next without a gap.
std::vector<uint8_t> epson24Pin() {
  return printerRecord("Epson LQ-570", 'V', 8, 24, 24, 180, 180, 0,
                       {kEsc + "@", "", kEsc + "3\x18", kEsc + "2", kEsc + "*\x27<CL>", "\r\n",
                        "\f"});
}

// Slot 2 sets the resolution and starts raster graphics, slot 4 announces the byte count of a row
// as decimal text, and slot 3 ends the graphics. `compression` is added after the raster start. It
// must suit the mode: the packed mode 'S' is tested with ESC*b2M, while the others leave method 0
// from the reset.
std::vector<uint8_t> pclRecord(char mode, int dpi, const std::string& compression = "") {
  return printerRecord("HP LaserJet", mode, 8, 1, 1, dpi, dpi, 1,
                       {kEsc + "E", kEsc + "E", kEsc + "*t" + std::to_string(dpi) + "R" + kEsc +
                        "*r0F" + kEsc + "*r1A" + compression,
                        kEsc + "*rB", kEsc + "*b<WA>W", "", "\f"});
}

// Forms '0' and 'A' write plain decimal text, and a digit from '2' up fixes the width: short
// values get leading zeros and long ones keep their last digits, so 12345 in form '2' is 45. 'B'
// sends the low byte, 'H' two bytes high first, 'L' two bytes low first. 70000 is 0x11170, so 'L'
// keeps 0x1170 and sends 0x70, 0x11.
TEST(PrintKitPlaceholders, WriteForms) {
  struct Case {
    int32_t value;
    char form;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {936, '0', bytesOf("936")},   {936, 'A', bytesOf("936")}, {0, 'A', bytesOf("0")},
      {7, '3', bytesOf("007")},     {12345, '2', bytesOf("45")}, {42, '5', bytesOf("00042")},
      {936, 'B', {0xA8}},           {936, 'H', {0x03, 0xA8}},    {936, 'L', {0xA8, 0x03}},
      {70000, 'L', {0x70, 0x11}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(writePlaceholderValue(out, c.value, c.form));
    EXPECT_EQ(out, c.bytes) << c.value << " in form " << c.form;
  }
  std::vector<uint8_t> out;
  EXPECT_FALSE(writePlaceholderValue(out, 1, 'Z'));
}

TEST(PrintKitPlaceholders, SequencesExpandValuesAndOtherSlots) {
  // Slot 4 names every value letter, inserts slot 7 (which inserts slot 8),
  // keeps a bare "<" (ESC < is a printer command) and an unknown letter as
  // they stand; slot 9 names itself and must end.
  auto r = printerRecord("t", 'V', 8, 8, 8, 120, 72, 0,
                         {"", "", "", "", "C<CA>W<WA>S<SA>I<IA>P<PA>H<HA>M<MA>R<RA>U<UA>V<VA>"
                                          "X<XA>Y<YA>B<BA><$7>|\x1b<|<QA>|<C",
                          "", "", "[<$8>]", "8", "9<$9>", ""});
  PlaceholderValues v;
  // The values are all different, so a letter bound to the wrong field shows in the text. H, M and
  // R each give the horizontal resolution, 6, and U and V the vertical one, 7.
  v.columns = 1, v.bytesPerLine = 2, v.lines = 3, v.lineNumber = 4, v.passLines = 5;
  v.horizontalDpi = 6, v.verticalDpi = 7, v.x = 8, v.y = 9, v.passes = 10;
  std::vector<uint8_t> out;
  appendSequence(out, r.data(), 4, v);
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "C1W2S3I4P5H6M6R6U7V7X8Y9B10[8]|\x1b<|<QA>|<C");
  out.clear();
  // Slot 9 is a 9 followed by an insertion of itself. Five nines come out: one from the first
  // expansion and four from nested ones, after which the nesting limit ends it.
  appendSequence(out, r.data(), 9, v);
  EXPECT_EQ(std::string(out.begin(), out.end()), "99999");
}

TEST(PrintKitPlaceholders, HostileOffsetsStayInsideTheRecord) {
  auto r = printerRecord("t", 'V', 8, 8, 8, 120, 72, 0, {"ab"});
  // Slot offsets lie from byte 70 of the record, two bytes each, low byte first. They count from
  // byte 92, where the sequence text starts, so the 444-byte record leaves 352 bytes of text and
  // offset 352 is the first one outside.
  auto setOffset = [&](int slot, int off) {
    r[70 + 2 * slot] = static_cast<uint8_t>(off & 0xFF);
    r[71 + 2 * slot] = static_cast<uint8_t>((off >> 8) & 0xFF);
  };
  setOffset(0, 352);
  EXPECT_TRUE(sequenceBytes(r.data(), 0).empty());
  setOffset(0, -1);
  EXPECT_TRUE(sequenceBytes(r.data(), 0).empty());
  // No end byte: the sequence runs to the end of the record and no further.
  setOffset(1, 340);
  // Offset 340 is byte 432 of the record. Filling from there overwrites any end byte, and 444 -
  // 432 leaves the 12 bytes expected.
  for (size_t i = 92 + 340; i < 444; ++i) r[i] = 'z';
  EXPECT_EQ(sequenceBytes(r.data(), 1).size(), 12u);
  // A record has eleven slots, 0 to 10, so 11 and -1 lie just outside on either side and give an
  // empty sequence.
  EXPECT_TRUE(sequenceBytes(r.data(), 11).empty());
  EXPECT_TRUE(sequenceBytes(r.data(), -1).empty());

  // A slot made of insertions of itself would multiply into billions of
  // bytes or steps; what it sends is cut off at a few kilobytes.
  std::string loop;
  // Eighty insertions of four characters take 320 bytes, which still fits the text area. Five
  // levels of them would be over three billion expansions. The slot has no text of its own, so a
  // limit on output length alone would not stop it.
  for (int i = 0; i < 80; ++i) loop += "<$2>";
  auto bomb = printerRecord("t", 'V', 8, 8, 8, 120, 72, 0, {"", "", loop});
  std::vector<uint8_t> out;
  appendSequence(out, bomb.data(), 2, PlaceholderValues{});
  EXPECT_TRUE(out.empty());
  auto textBomb = printerRecord("t", 'V', 8, 8, 8, 120, 72, 0, {"", "", "ab<$2><$2><$2><$2>"});
  appendSequence(out, textBomb.data(), 2, PlaceholderValues{});
  // The lower bound shows that insertions did take place, since the slot's own text is just "ab".
  // `out` is still empty from the check before, so the size measures this expansion alone.
  EXPECT_GT(out.size(), 20u);
  EXPECT_LE(out.size(), 4096u);
}

// The order is reverse, shift, mask, add, and it matters. In the case with all four, 0x03 reversed
// is 0xC0, shifted left by 2 it leaves the byte as 0, the mask makes 0x80 and the addition 0x81. A
// shift by 9 must clear the byte, and 0xF8 + 0x10 wraps to 0x08.
TEST(PrintKitRaster, ByteTransformsInOrder) {
  struct Case {
    bool reverse;
    int shift;
    uint8_t mask, add, in, out;
  } cases[] = {
      {false, 0, 0, 0, 0x81, 0x81}, {true, 0, 0, 0, 0x01, 0x80},  {false, 1, 0, 0, 0x81, 0x02},
      {false, 9, 0, 0, 0xFF, 0x00}, {false, 0, 0x40, 0, 0x01, 0x41}, {false, 0, 0, 63, 0x01, 64},
      {true, 2, 0x80, 1, 0x03, 0x81}, {false, 0, 0, 0x10, 0xF8, 0x08},
  };
  for (const Case& c : cases) {
    PrinterFields f;
    f.reverseBits = c.reverse;
    f.shiftLeft = c.shift;
    f.orMask = c.mask;
    f.addValue = c.add;
    EXPECT_EQ(transformDataByte(f, c.in), c.out)
        << "reverse " << c.reverse << " shift " << c.shift << " mask " << int(c.mask) << " add "
        << int(c.add) << " of " << int(c.in);
  }
}

// Each printer kind, its output read back and compared with the screen as it
// should stand on paper, in both orientations.
TEST(PrintKitOutput, DecodedPrintIsTheScaledScreen) {
  const PixelBitmap picture = fixture();
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    bool pcl;
    // Used for the ESC/P decoder alone, so the PCL cases leave both at 0. The spacing unit is the
    // fraction of an inch in which ESC 3 counts: 24/216 inch is 8 rows at 72 dpi.
    int vDpi, spacingUnit;
  } cases[] = {
      {"FX-85 9-pin", fx85(), false, 72, 216},
      {"24-pin", epson24Pin(), false, 180, 180},
      // Densities whose pins cannot fire in neighbouring columns: two passes.
      {"9-pin ESC Z", printerRecord("Epson FX-1050", 'V', 8, 8, 8, 240, 72, 0,
                                    {kEsc + "@", "", kEsc + "3\x18", kEsc + "2", kEsc + "Z<CL>",
                                     "\r\n", "\f"}),
       false, 72, 216},
      {"24-pin ESC * 40", printerRecord("Epson LQ-850", 'V', 8, 24, 24, 360, 180, 0,
                                        {kEsc + "@", "", kEsc + "3\x18", kEsc + "2",
                                         kEsc + "*\x28<CL>", "\r\n", "\f"}),
       false, 180, 180},
      {"PCL rows", pclRecord('H', 150), true, 0, 0},
      {"PCL trimmed rows", pclRecord('P', 300), true, 0, 0},
      {"PCL packed rows", pclRecord('S', 300, kEsc + "*b2M"), true, 0, 0},
  };
  for (const Case& c : cases)
    for (bool landscape : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (landscape ? " landscape" : " portrait"));
      // The two factors differ from each other and between orientations, so swapped axes show. The
      // paper heights, 26 and 41 dots, are no multiple of 8 or 24, so the last band of the
      // dot-matrix cases is only partly filled.
      const int hf = landscape ? 1037 : 1464, vf = landscape ? 1728 : 878;
      PrintRun run = print(c.record, picture, hf, vf, landscape);
      EXPECT_EQ(run.result, 1);
      EXPECT_TRUE(run.complete);
      std::string error;
      // The ESC/P decoder drops a dot beside one fired in the same graphics command, and starts
      // afresh with the next command. The ESC Z and ESC * 40 cases therefore match only when
      // neighbouring dots arrive in separate passes.
      DotPage got = c.pcl ? decodePcl(run.bytes, &error)
                          : decodeEscP(run.bytes, c.vDpi, c.spacingUnit, &error);
      EXPECT_EQ(error, "");
      const DotPage want = expectedPaper(picture, 0, hf, vf, landscape);
      EXPECT_EQ(comparePages(got, want), "");
      // The comparison sees a print one column off.
      EXPECT_NE(comparePages(got, expectedPaper(picture, 0, hf, vf, landscape, 1)), "");
    }
}

TEST(PrintKitOutput, OnlyTheDensitiesWithoutNeighbouringDotsTakeTwoPasses) {
  struct Case {
    std::string lineStart;
    bool twoPasses;
  } cases[] = {
      {kEsc + "Z<CL>", true},          {kEsc + "Y<CL>", true},
      {kEsc + "*\x03<CL>", true},      {kEsc + "*\x28<CL>", true},
      {kEsc + "*\x48<CL>", true},      {kEsc + "*\x02<CL>", true},
      {kEsc + "L<CL>", false},         {kEsc + "K<CL>", false},
      {kEsc + "*\x27<CL>", false},     {kEsc + "*\x01<CL>", false},
      {"\r" + kEsc + "Z<CL>", true},   {kEsc + "*", false},
  };
  // The check works on the raw slot text, before placeholders are filled in. A leading carriage
  // return must not hide the command, and an ESC * that ends before its mode byte counts as a
  // single pass. The message leaves out the first character, which is unprintable.
  for (const Case& c : cases)
    EXPECT_EQ(selectsNoAdjacentDots(bytesOf(c.lineStart)), c.twoPasses) << c.lineStart.substr(1);

  // A line of ten dots: the even columns, a carriage return, the odd ones.
  PixelBitmap picture(10, 1, 0);
  for (int x = 0; x < 10; ++x) picture.at(x, 0) = 1;
  const PrintRun run = print(printerRecord("Epson FX-1050", 'V', 8, 8, 8, 240, 72, 0,
                                           {"", "", "", "", kEsc + "Z<CL>", "\r\n", ""}),
                             picture, 1000, 1000, false);
  std::string even, odd;
  // One row of ink fills just the top pin of a band, so a printed column is 0x80. Each pass still
  // sends ten columns, with zeros where the other pass prints, so the dots keep their positions.
  for (int x = 0; x < 10; ++x) {
    even += x % 2 == 0 ? '\x80' : '\0';
    odd += x % 2 == 1 ? '\x80' : '\0';
  }
  // The length is given because the count's high byte is zero and would otherwise end the string.
  // Between the passes stands a bare carriage return; the line feed follows the second one, so
  // both land on the same row.
  const std::string line = kEsc + "Z" + std::string("\x0a\0", 2);
  EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), line + even + "\r" + line + odd + "\r\n");
}

// Every printer of the library the build makes, read back the same way.
TEST(PrintKitOutput, EveryLibraryPrinterPrintsTheScaledScreen) {
  const std::vector<uint8_t> lib = test::readFileBytes(std::string(KESTROVA_BIN_DIR) + "/KESTRV.PDL");
  // Stops on a library without a complete record, for which the loop below would pass without
  // checking anything.
  ASSERT_GE(lib.size(), 444u);
  const PixelBitmap picture = fixture();
  for (size_t at = 0; at + 444 <= lib.size(); at += 444) {
    const std::vector<uint8_t> record(lib.begin() + static_cast<long>(at),
                                      lib.begin() + static_cast<long>(at) + 444);
    const PrinterFields f = decodePrinterFields(record.data());
    SCOPED_TRACE(f.name);
    // Scaling with the resolution gives each printer the same size on paper: 0.012 inch a pixel.
    // At 120 dpi the factor is 1440, and the 40 columns become 57 dots.
    const int hf = f.horizontalDpi * 12, vf = f.verticalDpi * 12;  // 12 dots a pixel at 1000 dpi
    PrintRun run = print(record, picture, hf, vf, false);
    std::string error;
    DotPage got = f.graphicsMode == 'V'
                      ? decodeEscP(run.bytes, f.verticalDpi, f.verticalDpi == 72 ? 216 : 180, &error)
                      : decodePcl(run.bytes, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(comparePages(got, expectedPaper(picture, 0, hf, vf, false)), "");
  }
}

TEST(PrintKitOutput, Fx85SendsItsSequencesAroundEachBand) {
  PixelBitmap picture(10, 10, 0);
  picture.at(0, 0) = 1;
  PrintRun run = print(fx85(), picture, 1000, 1000, false);
  // 10 columns in two bands of 8 rows: reset, spacing, the two lines, end, page.
  std::string want = "\x1b@\x1b" "3\x18";
  std::string band1 = "\x1bL\x0a" + std::string(1, '\0') + std::string("\x80", 1) +
                      std::string(9, '\0') + "\r\n";
  // The second band holds the last two rows, which are blank, yet it goes out in full: ten zero
  // columns between the usual line start and line end.
  std::string band2 = "\x1bL\x0a" + std::string(1, '\0') + std::string(10, '\0') + "\r\n";
  want += band1 + band2 + "\x1b" "2" "\f";
  EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), want);
}

TEST(PrintKitOutput, PaperColourIsNotPrinted) {
  // A blue background (colour 1) as paper: only the drawing prints.
  const PixelBitmap blue = fixture(1);
  PrintRun run = print(fx85(), blue, 1464, 878, false, 1);
  DotPage got = decodeEscP(run.bytes, 72, 216);
  EXPECT_EQ(comparePages(got, expectedPaper(blue, 1, 1464, 878, false)), "");
  // Also equal to the picture drawn on colour 0, as none of the drawing's colours is 0 or 1.
  EXPECT_EQ(comparePages(got, expectedPaper(fixture(0), 0, 1464, 878, false)), "");
}

TEST(PrintKitOutput, DoubledByteIsSentTwiceInDataOnly) {
  auto r = printerRecord("t", 'H', 8, 1, 1, 100, 100, 0, {"", "", "", "", "<WB>", "\x80"});
  // Byte 55 of the record names the data byte to send twice. printerRecord leaves it 0, and with
  // that setting zero bytes go out once, as the two-pass test expects.
  r[55] = 0x80;
  PixelBitmap picture(8, 1, 0);
  picture.at(0, 0) = 1;
  PrintRun run = print(r, picture, 1000, 1000, false);
  // The count says one byte; the data byte 0x80 goes twice; slot 5's does not.
  EXPECT_EQ(run.bytes, (std::vector<uint8_t>{1, 0x80, 0x80, 0x80}));
}

// Four passes of 8 pins cover 32 rows, pass p taking rows p, p + 4, p + 8 and so on. Row 6 is 2 +
// 4 * 1, so it falls to pass 2 as its second dot, bit 0x40. The bracketed text shows pass number,
// rows in the pass and its first row.
TEST(PrintKitOutput, InterleavedPassesCarryEveryFourthRow) {
  auto r = printerRecord("t", 'Q', 8, 8, 8, 60, 288, 1,
                         {"", "", "", "", "[<IA>:<PA>:<YA>]", "", ""});
  PixelBitmap picture(1, 32, 0);
  picture.at(0, 6) = 1;  // row 6: pass 2, the second dot of that pass
  PrintRun run = print(r, picture, 1000, 1000, false);
  std::string s(run.bytes.begin(), run.bytes.end());
  EXPECT_EQ(s, std::string("[0:8:0]") + '\0' + "[1:8:1]" + '\0' + "[2:8:2]" + "\x40" + "[3:8:3]" +
                   '\0');
}

TEST(PrintKitOutput, EscStopsThePrintAndEndsItsGraphics) {
  const PixelBitmap picture = fixture();
  int calls = 0;
  PrintRun run = print(fx85(), picture, 1464, 878, false, 0, [&](int32_t done, int32_t total) {
    ++calls;
    // A nonzero answer stops the print. Counted in bands, the calls report 0, 25 and 50 percent,
    // so the third is the first to reach 30.
    return done * 100 / total >= 30 ? 1 : 0;
  });
  EXPECT_EQ(run.result, 0);
  EXPECT_FALSE(run.complete);
  // 26 dot rows make 4 bands; the print stops after the second.
  EXPECT_EQ(calls, 3);
  std::string s(run.bytes.begin(), run.bytes.end());
  // Even a stopped print ends with the sequences that restore the line spacing and eject the page,
  // so the printer is not left in graphics spacing.
  EXPECT_EQ(s.substr(s.size() - 3), "\x1b" "2\f");
}

TEST(PrintKitOutput, FileTakesItsNameOnlyWhenComplete) {
  test::TempDir dir("kestrova_print");
  const std::string target = dir.file("KESTRV.PRN");
  test::writeWholeFile(target, "earlier dump");
  const auto record = fx85();
  const PixelBitmap picture = fixture();
  {
    PrintKit kit;
    kit.usePrinterDefinitions(record.data(), 1);
    ASSERT_TRUE(kit.openOutput(target, 1));
    kit.setProgressCallback([](int32_t done, int32_t) { return done >= 2 ? 1 : 0; });
    kit.setScale(1464, 878);
    EXPECT_EQ(kit.printScreen(picture), 0);
    kit.closeOutput(1);
  }
  // After a stopped print the earlier file must be untouched and the directory must hold nothing
  // else, so no partial output remains under another name.
  EXPECT_EQ(test::readWholeFile(target), "earlier dump");
  EXPECT_EQ(test::filesIn(dir.path), std::vector<std::string>{"KESTRV.PRN"});
  PrintKit kit;
  kit.usePrinterDefinitions(record.data(), 1);
  ASSERT_TRUE(kit.openOutput(target, 1));
  kit.setScale(1464, 878);
  EXPECT_EQ(kit.printScreen(picture), 1);
  EXPECT_TRUE(kit.closeOutput(1));
  // The file must hold exactly the bytes that the same print sends to a device in memory.
  EXPECT_EQ(test::readFileBytes(target), print(record, picture, 1464, 878, false).bytes);
  EXPECT_FALSE(kit.openOutput(dir.file("missing/KESTRV.PRN"), 1));
  EXPECT_FALSE(kit.openOutput(target, 2));  // only one printer was given
}

// Notes the queue name in both calls, so the list shows that the queue was asked once on opening
// and once on submission. The image is read during submit, so the test does not depend on the file
// existing afterwards.
struct FakeSpooler : SpoolerService {
  bool up = true;
  std::vector<std::string> queues;
  std::vector<uint8_t> image;
  int ppi = 0;
  bool reachable(const std::string& q) override {
    queues.push_back(q);
    return up;
  }
  bool submit(const std::string& q, const std::string& path, int p) override {
    queues.push_back(q);
    image = test::readFileBytes(path);
    ppi = p;
    return true;
  }
};

TEST(PrintKitPort, APrinterThatTakesNothingIsGivenUpAfterTheStallTimeAndEscWorksWhileItWaits) {
  // A serial printer nobody reads: the line fills and takes nothing more.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  setenv("KESTROVA_COM1", slave.c_str(), 1);
  const std::vector<uint8_t> record = fx85();
  const PixelBitmap picture(640, 480, 1);  // all ink: far more than the line holds
  for (bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc while it waits" : "stalled");
    PrintKit kit;
    kit.usePrinterDefinitions(record.data(), 1);
    ASSERT_TRUE(kit.openOutput("COM1", 1));
    // At three dots a pixel the picture is 1920 by 1440 dots, which in bands of 8 rows amounts to
    // 345,600 data bytes.
    kit.setScale(3000, 3000);
    // With Esc the stall time is a minute, far beyond the 5 s allowed below, so only the callback
    // can end the wait in time. That requires the kit to call it while a write is blocked.
    kit.setStallMilliseconds(esc ? 60000 : 1000);
    // Atomic because the presser thread sets it while the printing thread reads it in the
    // callback.
    std::atomic<bool> pressed{false};
    kit.setProgressCallback([&](int32_t, int32_t) { return pressed ? 1 : 0; });
    std::thread presser([&] {
      if (!esc) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      pressed = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kit.printScreen(picture), 0);
    // Closing is inside the measured time, as it must not wait on the blocked line either.
    const bool closed = kit.closeOutput(1);
    const auto took = std::chrono::steady_clock::now() - start;
    presser.join();
    EXPECT_LT(took, std::chrono::seconds(esc ? 5 : 10)) << "waited 30 s per write";
    if (esc) {
      EXPECT_TRUE(closed) << "a print stopped with Esc is no failure: " << kit.failureReason();
      EXPECT_EQ(kit.failureReason(), "");
    } else {
      EXPECT_FALSE(closed);
      EXPECT_EQ(kit.failureReason(), "COM1 = " + slave + ": the printer took nothing for 1 s");
    }
    // Discards what is still in the line, so the second round starts without the first one's
    // bytes.
    tcflush(master, TCIOFLUSH);
  }
  unsetenv("KESTROVA_COM1");
  close(master);
}

TEST(PrintKitSpooler, HandsAPngOfThePrintedAreaToTheQueue) {
  FakeSpooler fake;
  // The previous service is kept and put back at the end, because the fake is a local object and
  // must not stay registered after the test.
  SpoolerService* old = setSpoolerService(&fake);
  const auto record = fx85();
  PrintKit kit;
  kit.usePrinterDefinitions(record.data(), 1);
  ASSERT_TRUE(kit.openSpooler("office", 1));
  kit.setScale(1464, 878);
  EXPECT_EQ(kit.printScreen(fixture()), 1);
  EXPECT_TRUE(kit.closeOutput(1));
  EXPECT_EQ(fake.queues, (std::vector<std::string>{"office", "office"}));
  EXPECT_EQ(fake.ppi, 120);
  ASSERT_GT(fake.image.size(), 24u);
  EXPECT_EQ(std::string(fake.image.begin() + 1, fake.image.begin() + 4), "PNG");
  // Width 58 dots; 26 rows at 72 dpi become 43 rows of square pixels at 120.
  auto be32 = [&](size_t off) {
    return fake.image[off] << 24 | fake.image[off + 1] << 16 | fake.image[off + 2] << 8 |
           fake.image[off + 3];
  };
  EXPECT_EQ(be32(16), 58);
  EXPECT_EQ(be32(20), 43);
  fake.up = false;
  EXPECT_FALSE(kit.openSpooler("", 1));
  setSpoolerService(old);
}

TEST(PrintKitSpooler, SpoolerThatDoesNotAnswerCannotBeOpened) {
  // CUPS itself, pointed at a server that is not there.
  test::TempDir dir("kestrova_cups");
  const char* old = std::getenv("CUPS_SERVER");
  // Copied before setenv, which may invalidate the text getenv points to. `old` is later tested
  // only for null, to tell a variable that was unset from one that was empty.
  const std::string saved = old != nullptr ? old : "";
  setenv("CUPS_SERVER", dir.file("no-cupsd.sock").c_str(), 1);
  const auto record = fx85();
  PrintKit kit;
  kit.usePrinterDefinitions(record.data(), 1);
  EXPECT_FALSE(kit.openSpooler("", 1));
  EXPECT_FALSE(kit.openSpooler("office", 1));
  EXPECT_FALSE(kit.isOpen());
  if (old != nullptr)
    setenv("CUPS_SERVER", saved.c_str(), 1);
  else
    unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace kestrova
