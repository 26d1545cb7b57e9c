// Whole-program runs of "kestrova PLOT" and "kestrova --png OUT PLOT" without
// a terminal: the viewer needs a screen and says so; the PNG export needs none.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
}  // namespace kestrova::e2e
