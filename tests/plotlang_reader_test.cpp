// The plot stream and the plot file reader: mnemonics, numbers, PE characters
// and label text, in the three dialects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "plotlang/plot_reader.h"
#include "plotlang/plot_wrappers.h"
#include "plotlang/plot_stream.h"

namespace kestrova {
namespace {

using namespace std::string_literals;

// Shows control and high bytes of a test input readably.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%d>", c);
      out += buf;
    }
  }
  return out;
}

std::string rest(PlotStream& s) {
  std::string out;
  for (int c; (c = s.readByte()) != PlotStream::kEndOfFile;) out += static_cast<char>(c);
  return out;
}

const char* dialectName(Dialect d) {
  return d == kHpgl ? "HPGL" : d == kDmpl ? "DM/PL" : "SPGL";
}

std::string tempPath(const char* name) {
  return ::testing::TempDir() + "plotlang_reader_" + std::to_string(getpid()) + "_" + name;
}

// A temporary file named after `name` holding `data`; its path, or "" when it
// cannot be written.
std::string tempFileWith(const char* name, const std::string& data) {
  const std::string path = tempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && written ? path : "";
}

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// ---- plot stream --------------------------------------------------------------

// Rounding to whole plotter units without the library call gives the
// library's halves-away-from-zero result everywhere, the range's ends and
// the values that are not numbers included.
TEST(RoundToInt32, IsTheLibrarysRoundingHeldToTheRange) {
  const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, 0.49999999999999994,
                          -0.49999999999999994, 0.5000000000000001, 1e-300, -1e-300,
                          4503599627370495.5, 2147483645.5, 2147483646.0, 2147483646.5,
                          2147483647.4, -2147483646.5, -2147483647.0, -2147483647.5, 3e9,
                          -3e9, std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (double v : cases) EXPECT_EQ(roundToInt32(v), truncToInt32(std::round(v))) << v;
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> wide(-3e9, 3e9), near(-4, 4);
  for (int i = 0; i < 200000; ++i) {
    const double v = i % 2 ? wide(random) : std::ldexp(std::round(near(random) * 1024), -10);
    ASSERT_EQ(roundToInt32(v), truncToInt32(std::round(v))) << v;
  }
}

TEST(PlotStream, EndOfFileFlagIsSetByTheReadThatRunsIntoTheEnd) {
  std::string data = "AB";
  PlotStream s;
  s.openMemory(data.data(), data.size());
  EXPECT_EQ(s.readByte(), 'A');
  EXPECT_EQ(s.readByte(), 'B');
  EXPECT_FALSE(s.endOfFile()) << "reading the last byte is not yet the end";
  EXPECT_EQ(s.readByte(), PlotStream::kEndOfFile);
  EXPECT_TRUE(s.endOfFile());
  s.pushBack(PlotStream::kEndOfFile);  // does nothing
  EXPECT_TRUE(s.endOfFile());
  EXPECT_EQ(s.readByte(), PlotStream::kEndOfFile);
  s.pushBack('B');
  EXPECT_FALSE(s.endOfFile()) << "a pushed-back byte clears the flag";
  EXPECT_EQ(s.readByte(), 'B');
  EXPECT_EQ(s.readByte(), PlotStream::kEndOfFile);
}

TEST(PlotStream, PushBackUpToTwoBytesAndTell) {
  std::string data = "\rXY";
  PlotStream s;
  s.openMemory(data.data(), data.size());
  EXPECT_EQ(s.readByte(), '\r');
  EXPECT_EQ(s.readByte(), 'X');
  s.pushBack('X');
  s.pushBack('\r');
  EXPECT_EQ(s.tell(), 0);
  EXPECT_EQ(s.readByte(), '\r');
  EXPECT_EQ(s.tell(), 1);
  EXPECT_EQ(s.readByte(), 'X');
  EXPECT_EQ(s.readByte(), 'Y');
  EXPECT_EQ(s.tell(), 3);
}

TEST(PlotStream, ClosedOrEmptyStreamReadsAsEnd) {
  PlotStream s;
  EXPECT_EQ(s.readByte(), PlotStream::kEndOfFile);
  s.openMemory(nullptr, 0);
  EXPECT_EQ(s.readByte(), PlotStream::kEndOfFile);
  EXPECT_TRUE(s.endOfFile());
  EXPECT_EQ(s.open("/nonexistent/dir/plot.plt"), 0);
  EXPECT_EQ(s.open("/"), 0) << "a directory is not a plot";
}

// A file several buffers long reads exactly like the same bytes in memory, and
// seeking (inside and outside the bytes in hand) lands on the right byte.
TEST(PlotStream, FileMatchesMemoryAcrossBuffersAndSeeks) {
  std::string data;
  std::mt19937 rng(7);
  for (int i = 0; i < 700 * 1024; ++i) data += static_cast<char>(rng() & 0xFF);
  const std::string path = tempFileWith("big.plt", data);
  ASSERT_FALSE(path.empty());

  PlotStream file;
  ASSERT_EQ(file.open(path.c_str()), 1);
  EXPECT_EQ(file.size(), static_cast<int64_t>(data.size()));
  std::string got = rest(file);
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(file.endOfFile());

  for (int64_t at :
       {int64_t{5}, int64_t{600 * 1024}, int64_t{262143}, int64_t{262144}, int64_t{3}}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(file.seek(at), 1);
    EXPECT_FALSE(file.endOfFile());
    EXPECT_EQ(file.tell(), at);
    EXPECT_EQ(file.readByte(), static_cast<unsigned char>(data[at]));
    EXPECT_EQ(file.readByte(), static_cast<unsigned char>(data[at + 1]));
    file.pushBack(static_cast<unsigned char>(data[at + 1]));
    EXPECT_EQ(file.tell(), at + 1);
  }
  ASSERT_EQ(file.rewind(), 1);
  EXPECT_TRUE(rest(file) == data);
  std::remove(path.c_str());
}

// ---- mnemonics ----------------------------------------------------------------

struct MnemonicCase {
  Dialect dialect;
  std::string input;
  std::string mnemonic;  // expected bytes
  std::string left;      // what the stream still holds afterwards
};

TEST(ReadCommandMnemonic, Cases) {
  const MnemonicCase cases[] = {
      {kHpgl, "PA", "PA", ""},
      {kHpgl, "pa10", "PA", "10"},
      {kHpgl, "P A", "PA", ""},
      {kHpgl, "P\r\nA", "PA", ""},
      {kHpgl, ";PA", "PA", ""},
      {kHpgl, "\r\n ,;\x03PU;", "PU", ";"},
      {kHpgl, "P,A", "P,", "A"},  // a comma between the letters is kept
      {kHpgl,
       "P\x03"
       "A",
       "P\x03", "A"},                 // so is an ETX
      {kHpgl, "10,20", "1", "0,20"},  // a number start stands alone
      {kHpgl, "-5", "-", "5"},
      {kHpgl, ".5", ".", "5"},
      {kHpgl, "", "\xFF\xFF", ""},  // the end of the file, read twice
      {kHpgl, "P", "P\xFF", ""},
      {kHpgl, "\0\0PU"s, "", "PU"},  // two NULs: an empty mnemonic
      {kHpgl, "\0PU"s, "P", "U"},    // a NUL adds nothing; the next byte is appended
      {kHpgl, "\x1b.A", "\x1b.", "A"},
      {kHpgl, "\xb0\xc1", "\xb0\xc1", ""},  // high bytes are not folded
      {kSpgl, "da200", "DA", "200"},
      {kSpgl, "TX", "TX", ""},
      {kDmpl, "ET", "ET", ""},
      {kDmpl, "et", "E", "t"},  // decided before folding
      {kDmpl, "cc", "C", "c"},
      {kDmpl, "CA", "CA", ""},
      {kDmpl, "D100", "D", "100"},
      {kDmpl, "E\r\n F", "EF", ""},
      {kDmpl, "", "\xFF", ""},
      {kDmpl, "\0U"s, "", "U"},
      {kDmpl, "\x1b", "\x1b", ""},
  };
  for (const auto& c : cases) {
    PlotStream s;
    s.openMemory(c.input.data(), c.input.size());
    Mnemonic m = readCommandMnemonic(s, c.dialect);
    std::string got(m.text, strnlen(m.text, 3));
    EXPECT_EQ(printable(got), printable(c.mnemonic))
        << dialectName(c.dialect) << " input \"" << printable(c.input) << "\"";
    EXPECT_EQ(m.text[2], '\0');
    EXPECT_EQ(printable(rest(s)), printable(c.left))
        << dialectName(c.dialect) << " input \"" << printable(c.input) << "\"";
  }
}

// ---- numbers ------------------------------------------------------------------

struct NumberCase {
  Dialect dialect;
  std::string input;
  float value;
  std::string left;
};

TEST(ReadNumber, Cases) {
  const NumberCase cases[] = {
      {kHpgl, "10,20;", 10.0f, "20;"},  // the separator is consumed
      {kHpgl, "20;", 20.0f, ";"},       // the terminator is pushed back
      {kHpgl, " ,;\r\n5", 5.0f, ""},
      {kHpgl, "12\r\n34", 1234.0f, ""},  // a line break inside a number is ignored
      {kHpgl, "1\r2\n3,", 123.0f, ""},
      {kHpgl, "10-20,5", 10.0f, "-20,5"},  // a sign starts the next number
      {kHpgl, "10+20", 10.0f, "+20"},
      {kHpgl, "1.5.3", 1.5f, ""},
      {kHpgl, "+.5", 0.5f, ""},
      {kHpgl, "-", 0.0f, ""},
      {kHpgl, ".", 0.0f, ""},
      {kHpgl, "5.", 5.0f, ""},
      {kHpgl, "-10.9", -10.9f, ""},
      {kHpgl, "+-5", 0.0f, "-5"},
      // Exponents: "e" or "E", an optional sign, digits; else the letter stays.
      {kHpgl, "4.48966e-09,100", 4.48966e-09f, "100"},
      {kHpgl, "1E3;", 1000.0f, ";"},
      {kHpgl, "1.5e+2,", 150.0f, ""},
      {kHpgl, "-2.5E1", -25.0f, ""},
      {kHpgl, "5EA", 5.0f, "EA"},
      {kHpgl, "5E-A", 5.0f, "E-A"},
      {kHpgl, "5e", 5.0f, "e"},
      {kHpgl, ".e5", 0.0f, "e5"},
      {kHpgl, "1e99", 3.40282347e38f, ""},
      {kHpgl, "1e-99", 0.0f, ""},
      {kDmpl, "3e2 7", 300.0f, "7"},
      {kHpgl, "123456789", 123456792.0f, ""},  // rounded to float
      {kHpgl, "0.1", 0.1f, ""},
      {kHpgl, "PU", 0.0f, "PU"},  // a letter first: 0, letter left
      {kHpgl, "", 0.0f, ""},
      {kHpgl, "7\xb7", 7.0f, "\xb7"},  // high bytes are no number starts
      {kDmpl, "10 20", 10.0f, "20"},   // DM/PL separates by space
      {kDmpl, "10,20", 10.0f, ",20"},  // and leaves a comma
      {kSpgl, "10,20", 10.0f, "20"},
      // Runs over 27 characters: the first 27 give the value, the rest is dropped.
      {kHpgl, "123456789012345678901234567999,1", 1.23456789012345678901234567e26f, "1"},
      {kHpgl, "0.00000000000000000000000011111", 1e-25f, ""},
      {kHpgl, std::string(5000, '9') + ",8", 999999999999999999999999999.0f, "8"},
  };
  for (const auto& c : cases) {
    PlotStream s;
    s.openMemory(c.input.data(), c.input.size());
    float v = readNumber(s, c.dialect);
    std::string shown = c.input.size() > 60 ? c.input.substr(0, 60) + "..." : c.input;
    EXPECT_EQ(v, c.value) << dialectName(c.dialect) << " input \"" << printable(shown) << "\"";
    EXPECT_EQ(printable(rest(s)), printable(c.left))
        << dialectName(c.dialect) << " input \"" << printable(shown) << "\"";
  }
}

TEST(ReadNumber, TwoNumbersOfAnHpglPair) {
  std::string in = "PA10,20;PU";
  PlotStream s;
  s.openMemory(in.data(), in.size());
  Mnemonic m = readCommandMnemonic(s, kHpgl);
  EXPECT_STREQ(m.text, "PA");
  EXPECT_EQ(readNumber(s, kHpgl), 10.0f);
  EXPECT_EQ(readNumber(s, kHpgl), 20.0f);
  EXPECT_EQ(s.readByte(), ';');
  // A read past the command's parameters skips the terminator and finds a letter.
  s.pushBack(';');
  EXPECT_EQ(readNumber(s, kHpgl), 0.0f);
  EXPECT_STREQ(readCommandMnemonic(s, kHpgl).text, "PU");
}

// The fast conversion must give exactly the float of the general one.
TEST(ConvertNumberText, FastPathIsBitIdenticalToGeneralPath) {
  const char* fixed[] = {"0",
                         "-0",
                         "+0",
                         "-0.0",
                         "0.1",
                         "0.3",
                         "16777216",
                         "16777217",
                         "16777217.5",
                         "1.6777217",
                         "9999999.99",
                         "123456789",
                         "999999999999999999",
                         "9999999999999999999",
                         "3.4028235e38",
                         "0.000000000000000000000000001",
                         "2.5",
                         "-2.5",
                         ".",
                         "-.",
                         "+",
                         "1.00000005960464477539",
                         "0.30000001192092896",
                         "33554433",
                         "4294967295.5",
                         "8388608.5",
                         "8388609.5",
                         "0.0000001",
                         "1e5"};
  for (const char* t : fixed)
    EXPECT_EQ(bitsOf(convertNumberText(t, std::strlen(t))),
              bitsOf(convertNumberTextGeneral(t, std::strlen(t))))
        << "text \"" << t << "\"";

  std::mt19937 rng(12345);
  const char alphabet[] = "0123456789.-+";
  int mismatches = 0;
  for (int i = 0; i < 400000 && mismatches < 5; ++i) {
    std::string t;
    std::size_t len = rng() % 28;
    bool plain = rng() % 2;  // mostly digits with at most one sign and point
    for (std::size_t k = 0; k < len; ++k)
      t += plain ? static_cast<char>('0' + rng() % 10) : alphabet[rng() % 13];
    if (plain && len > 1 && rng() % 2) t[rng() % len] = '.';
    if (plain && rng() % 3 == 0) t.insert(t.begin(), '-');
    float fast = convertNumberText(t.data(), t.size());
    float slow = convertNumberTextGeneral(t.data(), t.size());
    if (bitsOf(fast) != bitsOf(slow)) {
      ++mismatches;
      ADD_FAILURE() << "text \"" << t << "\": fast " << fast << " general " << slow;
    }
  }
}

// Random number runs (with line breaks, stray signs and points, over-long
// runs) read by readNumber, whose fast path must give the general path's float
// bit for bit, and leave the stream at the same place.
TEST(ReadNumber, FastPathMatchesGeneralConversionBitForBit) {
  std::mt19937 rng(99);
  const char alphabet[] = "0123456789012345678901234567890123456789.-+\r\n";
  for (int i = 0; i < 200000; ++i) {
    std::string run;
    std::size_t len = 1 + rng() % 32;
    for (std::size_t k = 0; k < len; ++k) {
      if (rng() % 4 == 0) {
        run += alphabet[rng() % (sizeof alphabet - 1)];
      } else {
        run += static_cast<char>('0' + rng() % 10);
      }
    }
    if (run[0] == '\r' || run[0] == '\n') run[0] = '7';
    const char enders[] = ",; PA\x03";
    const char ender = enders[rng() % (sizeof enders - 1)];
    // Every other number has more bytes after it, as in a file, so that the
    // fast path reads it with bytes to spare as well as at the very end.
    const std::string after = i % 2 == 0 ? "9" : "9;PA10,20;PU;SP1;";
    std::string input = run + ender + after;
    // The number is the run up to a sign after its first character; the
    // rest stays, with the ender unless it is the separator.
    std::string text, left;
    std::size_t k = 0;
    for (; k < run.size(); ++k) {
      const char c = run[k];
      if (k > 0 && (c == '+' || c == '-')) break;
      if (c != '\r' && c != '\n' && text.size() < kNumberTextSize) text += c;
    }
    left = k < run.size() ? run.substr(k) + ender + after
           : ender == ','  ? after
                           : std::string(1, ender) + after;
    PlotStream s;
    s.openMemory(input.data(), input.size());
    float got = readNumber(s, kHpgl);
    float want = convertNumberTextGeneral(text.data(), text.size());
    ASSERT_EQ(bitsOf(got), bitsOf(want)) << "input \"" << printable(input) << "\"";
    ASSERT_EQ(printable(rest(s)), printable(left)) << "input \"" << printable(input) << "\"";
  }
}

// A file whose numbers straddle the stream's buffer boundaries reads exactly
// like the same bytes in memory.
TEST(ReadNumber, FileAcrossBufferBoundariesMatchesMemory) {
  std::mt19937 rng(3);
  std::string data;
  while (data.size() < 600 * 1024) {
    data += "PA";
    for (int k = 0; k < 20; ++k) {
      data += std::to_string(static_cast<int>(rng() % 200000) - 100000);
      if (rng() % 3 == 0) data += "." + std::to_string(rng() % 1000);
      data += rng() % 7 == 0 ? "\r\n," : ",";
    }
    data += "0;\r\n";
  }
  const std::string path = tempFileWith("numbers.plt", data);
  ASSERT_FALSE(path.empty());
  PlotStream file, memory;
  ASSERT_EQ(file.open(path.c_str()), 1);
  memory.openMemory(data.data(), data.size());
  long numbers = 0;
  while (!memory.endOfFile()) {
    Mnemonic a = readCommandMnemonic(memory, kHpgl);
    Mnemonic b = readCommandMnemonic(file, kHpgl);
    ASSERT_EQ(std::string(a.text), std::string(b.text)) << "at " << memory.tell();
    if (a.text[0] != 'P') break;
    for (int k = 0; k < 21; ++k, ++numbers) {
      float x = readNumber(memory, kHpgl), y = readNumber(file, kHpgl);
      ASSERT_EQ(bitsOf(x), bitsOf(y)) << "number " << numbers;
      ASSERT_EQ(memory.tell(), file.tell()) << "number " << numbers;
    }
  }
  EXPECT_GT(numbers, 40000);
  std::remove(path.c_str());
}

// Two numbers read as a pair must be exactly two calls of readNumber: the
// same floats bit for bit, the same bytes left, the same end-of-file flag,
// whatever the bytes. The texts mix plain numbers with what plain reading
// must refuse (long runs, exponents, breaks, doubled points and signs,
// separators, blanks, letters, high bytes around the digits and the bytes
// that borrow or carry in an eight-byte scan), and the pair stands with room
// behind it or at the very end of the data.
TEST(ReadNumberPair, IsTwoReadNumbersOnAnyBytes) {
  std::mt19937 rng(17);
  const std::string odd = "+-..,,; \r\neE;:PA/:\x03\x7f\x80\xb9\xba\xbf\xc6\xff"s + '\0';
  auto number = [&](std::string& out) {
    const int kind = static_cast<int>(rng() % 8);
    if (kind < 5) {
      // Plain, 1..9 whole digits, sometimes a sign, sometimes a fraction.
      if (rng() % 4 == 0) out += rng() % 2 ? '-' : '+';
      for (int n = 1 + static_cast<int>(rng() % 9); n > 0; --n) out += static_cast<char>('0' + rng() % 10);
      if (rng() % 3 == 0) {
        out += '.';
        for (int n = static_cast<int>(rng() % 10); n > 0; --n) out += static_cast<char>('0' + rng() % 10);
      }
    } else {
      for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n)
        out += rng() % 3 ? static_cast<char>('0' + rng() % 10) : odd[rng() % odd.size()];
    }
  };
  long pairsSeen = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string in;
    number(in);
    if (rng() % 4) in += rng() % 8 ? ',' : odd[rng() % odd.size()];
    number(in);
    in += odd[rng() % odd.size()];
    if (i % 2 == 0) in += "10,20;PA5000,7500,4000,300;PU;SP1;PD1,2,3,4,5,6,7,8;";
    const Dialect d = static_cast<Dialect>(i % 3);
    setStrictVocabulary(i % 7 == 0);
    PlotStream a, b;
    a.openMemory(in.data(), in.size());
    b.openMemory(in.data(), in.size());
    // Now and then a byte other than the one read stands pushed back, so
    // that the stream has no bytes in hand until it is read again.
    if (i % 5 == 0) {
      for (PlotStream* s : {&a, &b}) {
        s->readByte();
        s->pushBack('7');
      }
    }
    float x, y;
    readNumberPair(a, d, x, y);
    const float wantX = readNumber(b, d);
    const float wantY = readNumber(b, d);
    ASSERT_EQ(bitsOf(x), bitsOf(wantX)) << printable(in) << " in " << dialectName(d);
    ASSERT_EQ(bitsOf(y), bitsOf(wantY)) << printable(in) << " in " << dialectName(d);
    ASSERT_EQ(a.tell(), b.tell()) << printable(in) << " in " << dialectName(d);
    ASSERT_EQ(a.endOfFile(), b.endOfFile()) << printable(in) << " in " << dialectName(d);
    ASSERT_EQ(printable(rest(a)), printable(rest(b))) << printable(in);
    pairsSeen += wantX != 0.0f && wantY != 0.0f;
  }
  setStrictVocabulary(false);
  EXPECT_GT(pairsSeen, 20000);
}

// The interpreters' next command is readCommandMnemonic's, with a pair's
// first byte left unread: the same answer, mnemonic and bytes left whatever
// the bytes, in each dialect.
TEST(ReadPairOrMnemonic, IsTheMnemonicOrThePairLeftUnread) {
  std::mt19937 rng(23);
  const std::string alphabet = "PAPUPDLTsp;;;,. \r\n\x03+-0123456789eEcC@[`{z\x80\xe1\xff"s + '\0';
  for (int i = 0; i < 40000; ++i) {
    std::string in;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) in += alphabet[rng() % alphabet.size()];
    if (i % 2 == 0) in += "PA10,20;PU;SP1;PD1,2,3,4,5,6,7,8;";
    const Dialect d = static_cast<Dialect>(i % 3);
    PlotStream a, b;
    a.openMemory(in.data(), in.size());
    b.openMemory(in.data(), in.size());
    Mnemonic got;
    const bool pair = readPairOrMnemonic(a, d, got);
    Mnemonic want = readCommandMnemonic(b, d);
    const bool wantPair = isNumberStart(static_cast<uint8_t>(want.text[0]));
    if (wantPair) b.pushBack(static_cast<uint8_t>(want.text[0]));
    ASSERT_EQ(pair, wantPair) << printable(in) << " in " << dialectName(d);
    if (!pair) {
      ASSERT_EQ(std::string(got.text, 3), std::string(want.text, 3)) << printable(in);
    }
    ASSERT_EQ(a.endOfFile(), b.endOfFile()) << printable(in) << " in " << dialectName(d);
    ASSERT_EQ(printable(rest(a)), printable(rest(b))) << printable(in) << " in " << dialectName(d);
  }
}

// A file read in pairs across its buffer's ends gives what memory gives
// number by number.
TEST(ReadNumberPair, FileAcrossBufferBoundariesMatchesMemory) {
  std::mt19937 rng(4);
  std::string data;
  while (data.size() < 700 * 1024) {
    data += "PA";
    for (int k = 0; k < 10; ++k) {
      for (int j = 0; j < 2; ++j) {
        data += std::to_string(static_cast<int>(rng() % 20000) - 10000);
        if (rng() % 5 == 0) data += "." + std::to_string(rng() % 100);
        data += j == 0 && rng() % 9 == 0 ? "\r\n" : ",";
      }
    }
    data += ";\r\n";
  }
  const std::string path = tempFileWith("pairs.plt", data);
  ASSERT_FALSE(path.empty());
  PlotStream file, memory;
  ASSERT_EQ(file.open(path.c_str()), 1);
  memory.openMemory(data.data(), data.size());
  long pairs = 0;
  while (!memory.endOfFile()) {
    const Mnemonic a = readCommandMnemonic(memory, kHpgl);
    const Mnemonic b = readCommandMnemonic(file, kHpgl);
    ASSERT_EQ(std::string(a.text), std::string(b.text)) << "at " << memory.tell();
    if (a.text[0] != 'P') break;
    for (int k = 0; k < 10; ++k, ++pairs) {
      const float x = readNumber(memory, kHpgl), y = readNumber(memory, kHpgl);
      float fx, fy;
      readNumberPair(file, kHpgl, fx, fy);
      ASSERT_EQ(bitsOf(x), bitsOf(fx)) << "pair " << pairs;
      ASSERT_EQ(bitsOf(y), bitsOf(fy)) << "pair " << pairs;
      ASSERT_EQ(memory.tell(), file.tell()) << "pair " << pairs;
    }
  }
  EXPECT_GT(pairs, 50000);
  std::remove(path.c_str());
}

TEST(TruncToInt32, TowardZeroAndSaturating) {
  EXPECT_EQ(truncToInt32(10.9), 10);
  EXPECT_EQ(truncToInt32(-10.9), -10);
  EXPECT_EQ(truncToInt32(3e9), INT32_MAX);
  // The low end is -INT32_MAX: a saturated value must survive negation.
  EXPECT_EQ(truncToInt32(-3e9), -INT32_MAX);
  EXPECT_EQ(truncToInt32(2147483648.0), INT32_MAX);
  EXPECT_EQ(truncToInt32(-2147483648.0), -INT32_MAX);
  EXPECT_EQ(truncToInt32(-2147483647.5), -INT32_MAX);
  EXPECT_EQ(truncToInt32(std::nan("")), 0);
}

// ---- PE characters, peek, labels ------------------------------------------------

TEST(ReadPeCharacter, DropsEveryLineBreak) {
  struct Case {
    std::string input;
    std::vector<int> reads;
  } cases[] = {
      {"A", {'A', -1}},
      {"\r\nA", {'A', -1}},
      {"\r\n\r\nA", {'A', -1}},  // breaks in a row go whole, whatever their form
      {"\nA\n\nB", {'A', 'B', -1}},
      {"\n\r\nA", {'A', -1}},
      {"\rX", {'X', -1}},
      {"\r", {-1}},
      {"\r\n", {-1}},
  };
  for (const auto& c : cases) {
    PlotStream s;
    s.openMemory(c.input.data(), c.input.size());
    for (std::size_t i = 0; i < c.reads.size(); ++i)
      EXPECT_EQ(readPeCharacter(s), c.reads[i])
          << "input \"" << printable(c.input) << "\" read " << i;
  }
}

TEST(PeekForTerminator, ConsumesOnlyTheTerminator) {
  std::string in = ";5";
  PlotStream s;
  s.openMemory(in.data(), in.size());
  EXPECT_TRUE(peekForTerminator(s, kHpgl));
  EXPECT_FALSE(peekForTerminator(s, kHpgl));
  EXPECT_EQ(s.readByte(), '5');
  EXPECT_FALSE(peekForTerminator(s, kHpgl));
  EXPECT_TRUE(s.endOfFile());

  std::string dm = " ;";
  s.openMemory(dm.data(), dm.size());
  EXPECT_TRUE(peekForTerminator(s, kDmpl));
  EXPECT_FALSE(peekForTerminator(s, kDmpl));
  EXPECT_EQ(s.readByte(), ';');
}

TEST(ReadLabelText, RunsToTheTerminatorOrReportsWhyNot) {
  struct Case {
    std::string input;
    uint8_t terminator;
    std::size_t capacity;
    LabelResult result;
    std::string text;
    std::string left;
  } cases[] = {
      {"A b,c;d\x03PU", 3, 127, kLabelComplete, "A b,c;d", "PU"},
      {"\x03", 3, 127, kLabelComplete, "", ""},
      {"ABC", 3, 127, kLabelEndOfFile, "ABC", ""},
      {"ABCD_", '_', 3, kLabelTooLong, "ABC", "_"},  // the fourth byte is read, not kept
      {"ABC_", '_', 3, kLabelComplete, "ABC", ""},
  };
  for (const auto& c : cases) {
    PlotStream s;
    s.openMemory(c.input.data(), c.input.size());
    char text[128];
    std::size_t length = 99;
    EXPECT_EQ(readLabelText(s, c.terminator, text, c.capacity, &length), c.result)
        << "input \"" << printable(c.input) << "\"";
    EXPECT_EQ(std::string(text, length), c.text) << "input \"" << printable(c.input) << "\"";
    EXPECT_EQ(text[length], '\0');
    EXPECT_EQ(rest(s), c.left) << "input \"" << printable(c.input) << "\"";
  }
}

TEST(SkipPast, StopsAfterTheByteOrAtTheEnd) {
  std::string in = "OI;PU";
  PlotStream s;
  s.openMemory(in.data(), in.size());
  skipPast(s, ';');
  EXPECT_EQ(rest(s), "PU");
  skipPast(s, ';');
  EXPECT_TRUE(s.endOfFile());
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// What an interpreter that draws none of it reads past in HPGL: wrappers, PJL
// lines, slotless HP-GL/2 commands with their parameters, BL's text, SM's
// character. Each case: the input after the mnemonic, whether it is skipped,
// and what is left.
TEST(SkipBeyondTheTables, WrappersAndCommandsWithoutASlot) {
  const struct {
    const char* mnemonic;
    std::string rest;
    bool skipped;
    std::string left;
  } cases[] = {
      {"\x1b"
       "E",
       "PA1,1;", true, "PA1,1;"},
      {"\x1b%", "-12345X@PJL", true, "@PJL"},
      {"\x1b%", "0BIN;", true, "IN;"},
      {"\x1b%", "0A\x1b*b3W\x1b%0\x1b%0BPU;", true, "PU;"},  // raster data skipped by its count
      {"\x1b&", "l1O\x1b%0B", true, "\x1b%0B"},
      // A raster plane and transparent print data are counted bytes too; a
      // V or X elsewhere is a value's letter (12 points).
      {"\x1b*", "b2VPA1,1;", true, "1,1;"},
      {"\x1b&", "p2XPA1,1;", true, "1,1;"},
      {"\x1b(", "s12VPA1,1;", true, "PA1,1;"},
      {"\x1b*", "v6W\0\1\3\x08\x08", true, ""},  // CID cut short by the end of the file
      {"\x1b.", "I81;;17:", false, "I81;;17:"},  // the plotter's own device control
      {"@P", "JL ENTER LANGUAGE=HPGL2\r\nIN;", true, "IN;"},
      {"BP", "1,\"a;b\";IN;", true, "IN;"},
      {"CO", " Concentric circles;PU;", true, "PU;"},
      {"MG", "\"x\";PU;", true, "PU;"},
      {"TR", "0PA1,1;", true, "PA1,1;"},
      {"BL", "EMBEDDED\x03PA1,1;", true, "PA1,1;"},
      {"SM", "Y;PA1,1;", true, "PA1,1;"},
      {"SM", ";PA1,1;", true, "PA1,1;"},
      {"PA", "1,1;", false, "1,1;"},
      {"QQ", ";", false, ";"},
  };
  for (const auto& c : cases) {
    PlotStream s;
    s.openMemory(c.rest.data(), c.rest.size());
    Mnemonic m;
    m.text[0] = c.mnemonic[0];
    m.text[1] = c.mnemonic[1];
    EXPECT_EQ(skipBeyondTheTables(s, kHpgl, m, 3), c.skipped) << printable(c.mnemonic + c.rest);
    EXPECT_EQ(printable(rest(s)), printable(c.left)) << printable(c.mnemonic + c.rest);
  }
  // Other dialects and the strict vocabulary read nothing of it.
  for (Dialect d : {kDmpl, kSpgl}) {
    PlotStream s;
    const std::string in = "0BIN;";
    s.openMemory(in.data(), in.size());
    Mnemonic m;
    m.text[0] = '\x1b';
    m.text[1] = '%';
    EXPECT_FALSE(skipBeyondTheTables(s, d, m, 3));
  }
  setStrictVocabulary(true);
  PlotStream s;
  const std::string in = ";IN;";
  s.openMemory(in.data(), in.size());
  Mnemonic bp;
  bp.text[0] = 'B';
  bp.text[1] = 'P';
  EXPECT_FALSE(skipBeyondTheTables(s, kHpgl, bp, 3));
  setStrictVocabulary(false);
}

}  // namespace
}  // namespace kestrova
