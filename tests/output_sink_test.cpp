#include "translate/output_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

namespace kestrova {
namespace {

std::string fixed(double v) {
  char text[kFixedMaxLength + 1];
  char* end = formatFixed(v, text);
  return std::string(text, end);
}

std::string reference(double v) {
  char text[400];
  int n = std::snprintf(text, sizeof text, "%f", v);
  return std::string(text, static_cast<std::size_t>(n));
}

// Compares the formatter with the C library on one value and reports the
// value bit for bit when they differ. Returns whether they agree.
bool agrees(double v) {
  std::string got = fixed(v), want = reference(v);
  if (got == want) return true;
  ADD_FAILURE() << "value " << std::hexfloat << v << std::defaultfloat << " (bits 0x" << std::hex
                << std::bit_cast<uint64_t>(v) << std::dec << "): got \"" << got << "\", want \""
                << want << "\"";
  return false;
}

// Checks v and its neighbours a few units in the last place either side.
int checkAround(double v, int ulps) {
  int failures = 0;
  double up = v, down = v;
  failures += !agrees(v);
  for (int i = 0; i < ulps; ++i) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
    failures += !agrees(up);
    failures += !agrees(down);
  }
  return failures;
}

TEST(FormatFixed, KnownValues) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.2, "0.200000"},
      {0.0, "0.000000"},
      {-0.0, "-0.000000"},
      {-1e-9, "-0.000000"},  // rounds to zero, keeps its sign
      {10000 * static_cast<double>(0.001f), "10.000000"},
      {0.0078125, "0.007812"},  // exact tie: half to even, down
      {0.0234375, "0.023438"},  // exact tie: half to even, up
      {0.9999996, "1.000000"},  // rounding carries into the integer part
      {9999.9999996, "10000.000000"},
      {-123.4565, "-123.456500"},
      {32767.0, "32767.000000"},
      {1e20, "100000000000000000000.000000"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed(c.value), c.text) << std::hexfloat << c.value;
}

// Every exact tie of the sixth decimal is an odd multiple of 1/128; they and
// their neighbours are where a rounded multiplication by 10^6 goes wrong.
TEST(FormatFixed, TiesAndTheirNeighboursMatchTheCLibrary) {
  int failures = 0;
  for (int64_t j = -20001; j <= 20001 && failures < 10; j += 2)
    failures += checkAround(j / 128.0, 2);
  std::mt19937_64 rng(1);
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    int64_t j = static_cast<int64_t>(rng() % (int64_t{1} << 50)) | 1;
    failures += checkAround((i & 1 ? -1.0 : 1.0) * static_cast<double>(j) / 128.0, 1);
  }
  EXPECT_EQ(failures, 0);
}

// Decimal midpoints that are not exact in binary: the nearest doubles lie a
// hair above or below, and only the exact value decides the rounding.
TEST(FormatFixed, DecimalMidpointsMatchTheCLibrary) {
  std::mt19937_64 rng(2);
  int failures = 0;
  for (int i = 0; i < 300000 && failures < 10; ++i) {
    int64_t k = static_cast<int64_t>(rng() % 20000000000000ull) - 10000000000000;
    failures += checkAround((static_cast<double>(k) + 0.5) / 1e6, 2);
  }
  EXPECT_EQ(failures, 0);
}

// Where the exact path hands over to the C library, and the far ends of the
// double range.
TEST(FormatFixed, RangeBoundariesMatchTheCLibrary) {
  int failures = 0;
  for (int e = -1074; e <= 1023; ++e) failures += checkAround(std::ldexp(1.0, e), 3);
  const double boundaries[] = {
      0x1p53,
      0x1p63,
      0x1p64 / 1e6,
      18446744073709.551615,
      9007199254.740992,
      0x1p-74,
      0x1p-73,
      0x1p-20,
      DBL_MIN,
      DBL_TRUE_MIN,
      DBL_MAX,
      0.0000005,
      0.0000015,
      0.5,
      1.5,
      2.5,
  };
  for (double b : boundaries) {
    failures += checkAround(b, 8);
    failures += checkAround(-b, 8);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(agrees(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(agrees(-std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(agrees(std::bit_cast<double>(uint64_t{0x7ff0000000000001})));
  EXPECT_TRUE(agrees(-0.0));
}

TEST(FormatFixed, RandomValuesMatchTheCLibrary) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> coordinates(-1e7, 1e7);
  std::uniform_int_distribution<int32_t> plotterUnits(INT32_MIN, INT32_MAX);
  std::uniform_real_distribution<float> factors(-10.0f, 10.0f);
  int failures = 0;
  for (int i = 0; i < 1000000 && failures < 10; ++i) {
    failures += !agrees(std::bit_cast<double>(rng()));  // every exponent, NaNs included
    failures += !agrees(coordinates(rng));
    // What the DXF writer formats: a plotter coordinate times the float scale.
    failures +=
        !agrees(static_cast<double>(plotterUnits(rng)) * (i % 4 == 0 ? 0.001f : factors(rng)));
  }
  EXPECT_EQ(failures, 0);
}

TEST(FormatInteger, Extremes) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-32768, "-32768"},
               {INT32_MIN, "-2147483648"},
               {INT32_MAX, "2147483647"}};
  for (const Case& c : cases) {
    char text[12];
    EXPECT_EQ(std::string(text, formatInteger(c.value, text)), c.text);
  }
}

// A locale whose decimal point is a comma must not reach the output. Builds
// such a locale from the system's sources when none is installed.
TEST(FormatFixed, IgnoresTheNumericLocale) {
  char dir[] = "/tmp/kestrova-locale-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string command =
      std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  const char* name = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (name == nullptr && std::system(command.c_str()) == 0) {
    setenv("LOCPATH", dir, 1);
    name = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  std::system((std::string("rm -rf ") + dir).c_str());
  if (name == nullptr) GTEST_SKIP() << "no locale with a decimal comma";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is really in force
  EXPECT_EQ(fixed(1.5), "1.500000");
  EXPECT_EQ(fixed(-0.25), "-0.250000");
  EXPECT_EQ(fixed(1e300).find(','), std::string::npos);  // through the C library
  EXPECT_EQ(fixed(0x1p70).substr(fixed(0x1p70).size() - 7), ".000000");
  EXPECT_EQ(fixed(NAN), "nan");
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

TEST(OutputSink, MemoryTargetKeepsEveryByteAcrossBufferRefills) {
  std::string out;
  std::string expected;
  {
    OutputSink sink(&out);
    for (std::size_t i = 0; i < 3 * kSinkBufferSize + 17; ++i) {
      char c = static_cast<char>(i * 7 + 1);
      if (i % 3 == 0) {
        sink.put(c);
      } else if (i % 3 == 1) {
        sink.write(&c, 1);
      } else {
        char* p = sink.reserve(kSinkReserveMax);
        *p = c;
        sink.commit(p + 1);
      }
      expected.push_back(c);
    }
    std::string big(2 * kSinkBufferSize + 5, 'x');
    sink.write(big.data(), big.size());
    expected += big;
    EXPECT_EQ(sink.bytesTaken(), expected.size());
    EXPECT_TRUE(sink.flush());
  }
  EXPECT_EQ(out, expected);
}

TEST(OutputSink, FileTargetWritesEverythingOnFlush) {
  struct Mode {
    const char* name;
    bool writeBack, background;
  };
  for (const Mode& mode : {Mode{"plain", false, false}, Mode{"write-back", true, false},
                           Mode{"write-back, background writer", true, true},
                           Mode{"background writer", false, true}}) {
    SCOPED_TRACE(mode.name);
    char path[] = "/tmp/kestrova-sink-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Several buffers' worth, in pieces of many sizes, past a write-back piece.
    std::string data(static_cast<std::size_t>(kWriteBackChunk) + 3 * kSinkBufferSize + 1000, 'a');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i * 7 % 26);
    {
      OutputSink sink(fd);
      if (mode.writeBack) sink.startWriteBackAsItGoes();
      if (mode.background) sink.writeInBackground();
      std::size_t at = 0;
      for (std::size_t piece = 1; at < data.size(); piece = piece * 3 % 40000 + 1) {
        const std::size_t n = std::min(piece, data.size() - at);
        sink.write(data.data() + at, n);
        at += n;
      }
      EXPECT_EQ(sink.bytesTaken(), data.size());
      EXPECT_TRUE(sink.flush());
      EXPECT_FALSE(sink.failed());
    }
    std::string back(data.size() + 10, 0);
    ssize_t n = pread(fd, back.data(), back.size(), 0);
    close(fd);
    unlink(path);
    ASSERT_EQ(n, static_cast<ssize_t>(data.size()));
    back.resize(static_cast<std::size_t>(n));
    EXPECT_TRUE(back == data);
  }
}

// A full disk must be reported at the end, not lost in a buffer.
TEST(OutputSink, WriteErrorIsRememberedUntilAskedFor) {
  for (int target : {0, 1, 2}) {
    const bool throughStdio = target == 1, background = target == 2;
    SCOPED_TRACE(throughStdio ? "FILE*" : background ? "descriptor, background writer" : "descriptor");
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    std::FILE* stream = throughStdio ? fdopen(fd, "wb") : nullptr;
    {
      OutputSink sink = throughStdio ? OutputSink(stream) : OutputSink(fd);
      if (background) sink.writeInBackground();
      sink.write("abc", 3);
      EXPECT_FALSE(sink.failed());  // still buffered
      EXPECT_FALSE(sink.flush());
      EXPECT_TRUE(sink.failed());
      EXPECT_EQ(sink.error(), ENOSPC);
      std::string more(kSinkBufferSize * 2, 'z');  // later writes are dropped, the error stays
      sink.write(more.data(), more.size());
      EXPECT_FALSE(sink.flush());
      EXPECT_EQ(sink.error(), ENOSPC);
    }
    if (stream != nullptr) {
      EXPECT_TRUE(std::ferror(stream));  // the stream's owner sees it as well
      std::fclose(stream);
    } else {
      close(fd);
    }
  }
}

}  // namespace
}  // namespace kestrova
