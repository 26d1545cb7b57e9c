// Whole-program runs of "kestrova PLOT" and "kestrova --png OUT PLOT" without
// a terminal: the viewer needs a screen and says so; the PNG export needs none.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "e2e_support.h"
#include "platform/graphics/png_file.h"

namespace kestrova::e2e {
namespace {

struct ProgramResult {
  int status = -1;
  std::string err;
};

// Runs kestrova in `dir` with no terminal and no display to reach, or only
// the displays `displays` names ("DISPLAY=... WAYLAND_DISPLAY=...").
ProgramResult runKestrova(const TempDir& dir, const std::string& args,
                          const std::string& displays = "") {
  ProgramResult r;
  const std::string err = dir.file("stderr.txt");
  runShell("cd " + shellQuote(dir.path) +
               " && env -u DISPLAY -u WAYLAND_DISPLAY -u KESTROVA_GRAPHICS " + displays +
               " timeout 20 " +
               shellQuote(KESTROVA_EXE) + " " + args + " </dev/null >/dev/null 2>" +
               shellQuote(err),
           &r.status);
  r.err = readWholeFile(err);
  return r;
}

class DisplayCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    writeWholeFile(dir.file("house.plt"), readWholeFile(std::string(KESTROVA_SOURCE_DIR) +
                                                        "/data/samples/house.plt"));
  }
  TempDir dir;
};

TEST_F(DisplayCommandLine, WithoutTerminalOrDisplayTheViewerSaysSo) {
  const ProgramResult r = runKestrova(dir, "house.plt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrova: No supported graphics mode found.\n");
}

// A DISPLAY left from another session names a server that accepts and never
// answers (a tunnel to a gone one) or none at all: the viewer goes on as it
// would without a display, at once, instead of waiting on it for ever.
TEST_F(DisplayCommandLine, AStaleDisplayFallsBackWithinASecond) {
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int display = -1;
  for (int n = 0; n < 300 && display < 0; ++n) {
    const int candidate = 40 + (getpid() + n * 13) % 1500;
    a.sin_port = htons(static_cast<uint16_t>(6000 + candidate));
    if (bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) display = candidate;
  }
  ASSERT_GE(display, 0);
  ASSERT_EQ(listen(silent, 8), 0);  // connections wait in the backlog, unanswered
  test::TempDir runtime("kestrova-runtime");
  const struct {
    const char* name;
    std::string env;
  } cases[] = {
      {"a server that never answers", "DISPLAY=127.0.0.1:" + std::to_string(display)},
      {"no server at all", "DISPLAY=:" + std::to_string(7000 + getpid() % 1000)},
      {"a compositor that is gone", "XDG_RUNTIME_DIR=" + runtime.path + " WAYLAND_DISPLAY=wayland-9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = runKestrova(dir, "house.plt", c.env);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrova: No supported graphics mode found.\n");
    // The probe allows each display 0.4 s; the rest is margin for a loaded machine.
    EXPECT_LT(ms, 2500);
  }
  close(silent);
}

// The image replaces only a regular file, as the DXF does.
TEST_F(DisplayCommandLine, PngTargetsThatMustNotBeReplaced) {
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  const std::string plot = readWholeFile(dir.file("house.plt"));
  const struct {
    const char* target;
    const char* why;
    mode_t type;
  } cases[] = {
      {"fifo", "not a regular file", S_IFIFO},
      {"folder", "Is a directory", S_IFDIR},
      {"house.plt", "it is the plot being read", S_IFREG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const ProgramResult r = runKestrova(dir, std::string("--png ") + c.target + " house.plt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kestrova: cannot write ") + c.target + ": " + c.why + "\n");
    struct stat st;
    ASSERT_EQ(lstat(dir.file(c.target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    EXPECT_EQ(readWholeFile(dir.file("house.plt")), plot);
  }
}

TEST_F(DisplayCommandLine, PngOfTheInitialView) {
  ProgramResult r = runKestrova(dir, "--png out.png house.plt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  RgbImage drawn, golden;
  ASSERT_TRUE(readPng(dir.file("out.png"), drawn));
  ASSERT_TRUE(readPng(std::string(KESTROVA_TEST_DATA) + "/display/golden/house.png", golden));
  EXPECT_TRUE(drawn == golden) << "the export draws what the display draws";

  r = runKestrova(dir, "--size 320x200 --png small.png house");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(readPng(dir.file("small.png"), drawn));
  EXPECT_EQ(drawn.width, 320);
  EXPECT_EQ(drawn.height, 200);

  r = runKestrova(dir, "--png none.png missing.plt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrova: Plot file not found: missing.plt\n");
  EXPECT_FALSE(test::fileExists(dir.file("none.png")));

  r = runKestrova(dir, "--png bad.png --size 0x10 house.plt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--size takes WIDTHxHEIGHT"), std::string::npos) << r.err;

  // The strict vocabulary stops at a command no table knows.
  writeWholeFile(dir.file("broken.plt"), "IN;SP1;PD100,100;ZZ;");
  r = runKestrova(dir, "--strict --png broken.png broken.plt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrova: Unrecognized plot command: ZZ\n");
  EXPECT_FALSE(test::fileExists(dir.file("broken.png")));
}

// The box of the pixels of one colour (r, g, b) in an image.
struct InkBox {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};
InkBox inkOf(const RgbImage& image, uint8_t r, uint8_t g, uint8_t b) {
  InkBox box;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      if (p[0] != r || p[1] != g || p[2] != b) continue;
      box.minX = std::min(box.minX, x);
      box.maxX = std::max(box.maxX, x);
      box.minY = std::min(box.minY, y);
      box.maxY = std::max(box.maxY, y);
    }
  return box;
}

TEST_F(DisplayCommandLine, PngOfAnotherShapeKeepsTheDrawingsProportionsAndFitShowsItAll) {
  // A square of 4000 plotter units in pen 1 with a circle in pen 2 inside it.
  writeWholeFile(dir.file("square.plt"),
                 "IN;SP1;PU2000,2000;PD6000,2000,6000,6000,2000,6000,2000,2000;SP2;PU4000,4000;CI1500;");
  const Rgb pen1 = standardPalette()[kLightRed], pen2 = standardPalette()[kYellow];
  for (const char* size : {"149x196", "400x100", "640x480"}) {
    ProgramResult r = runKestrova(dir, std::string("--size ") + size + " --png sq.png square.plt");
    ASSERT_EQ(r.status, 0) << r.err;
    RgbImage drawn;
    ASSERT_TRUE(readPng(dir.file("sq.png"), drawn));
    EXPECT_EQ(std::to_string(drawn.width) + "x" + std::to_string(drawn.height), size);
    const InkBox square = inkOf(drawn, pen1.r, pen1.g, pen1.b);
    const InkBox circle = inkOf(drawn, pen2.r, pen2.g, pen2.b);
    ASSERT_GE(square.maxX, 0) << size;
    // Square stays square, and the circle round, within a pixel or two.
    EXPECT_NEAR(square.maxX - square.minX, square.maxY - square.minY, 2) << size;
    EXPECT_NEAR(circle.maxX - circle.minX, circle.maxY - circle.minY, 2) << size;
  }

  // A frame wholly outside the page: --fit shows it all, filling the image
  // but for the margin along its longer side, centred.
  writeWholeFile(dir.file("outside.plt"),
                 "IN;SP1;PU-5954,-3000;PD-27,-3000,-27,-500,-5954,-500,-5954,-3000;");
  for (const char* args : {"--fit --png fit.png outside.plt", "--fit --size 300x300 --png fit.png outside.plt"}) {
    ProgramResult r = runKestrova(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    RgbImage drawn;
    ASSERT_TRUE(readPng(dir.file("fit.png"), drawn));
    const InkBox frame = inkOf(drawn, pen1.r, pen1.g, pen1.b);
    ASSERT_GE(frame.maxX, 0) << args;
    const double w = frame.maxX - frame.minX, h = frame.maxY - frame.minY;
    EXPECT_NEAR((frame.minX + frame.maxX) / 2.0, (drawn.width - 1) / 2.0, 1.5) << args;
    EXPECT_NEAR((frame.minY + frame.maxY) / 2.0, (drawn.height - 1) / 2.0, 1.5) << args;
    // Wider than high: its width is the image's but for the margins (2.5 %).
    EXPECT_NEAR(w, (drawn.width - 1) * 0.95, 1.5) << args;
    EXPECT_LT(h, (drawn.height - 1) * 0.95) << args;
  }
  // Without --fit the same plot shows nothing of it.
  ProgramResult r = runKestrova(dir, "--png page.png outside.plt");
  ASSERT_EQ(r.status, 0) << r.err;
  RgbImage page;
  ASSERT_TRUE(readPng(dir.file("page.png"), page));
  EXPECT_LT(inkOf(page, pen1.r, pen1.g, pen1.b).maxX, 0);
  // --fit belongs to --png.
  r = runKestrova(dir, "--fit square.plt");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace kestrova::e2e
