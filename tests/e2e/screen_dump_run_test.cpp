// The screen dump in the whole program: the viewer in tmux on the terminal
// presenter, "*" with Printer Port File writes KESTRV.PRN and the viewer goes
// on; with a printer port that cannot be opened the message shows and the
// viewer leaves. The Printer Port is set in a copy of the program file, as a
// saved default would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../printer_decoders.h"
#include "e2e_support.h"
#include "screen_capture.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

class ScreenDumpRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
    session = std::make_unique<TmuxSession>(dir.path);
    writeWholeFile(dir.file("house.plt"),
                   readWholeFile(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/house.plt"));
  }

  // A copy of kestrova with the data files beside it and the Printer Port
  // saved as `printerPort`.
  std::string programWithPrinterPort(int printerPort) {
    const std::string exe = dir.file("kestrova");
    fs::copy_file(KESTROVA_EXE, exe, fs::copy_options::overwrite_existing);
    for (const char* data : {"KESTRV.HLP", "KESTRV.PDL", "KESTRV.EMU"}) {
      const std::string from = std::string(KESTROVA_BIN_DIR) + "/" + data;
      if (fs::exists(from)) fs::copy_file(from, dir.file(data), fs::copy_options::overwrite_existing);
    }
    std::vector<uint8_t> bytes = test::readFileBytes(exe);
    const auto at = test::settingsMarkerOffsets(bytes);
    EXPECT_EQ(at.size(), 1u);
    if (at.size() != 1) return exe;
    bytes[at[0] + 20] = static_cast<uint8_t>(printerPort & 0xFF);
    bytes[at[0] + 21] = static_cast<uint8_t>((printerPort >> 8) & 0xFF);
    writeWholeFile(exe, std::string(bytes.begin(), bytes.end()), 0755);
    return exe;
  }

  // Starts the viewer on house.plt in the terminal presenter; the window
  // shows "EXIT=status" when the program ends.
  void view(const std::string& exe, const std::string& environment = "") {
    const std::string script = dir.file("run.sh");
    writeWholeFile(script, "cd " + shellQuote(dir.path) + "\n" + environment +
                               " TERM=xterm-256color KESTROVA_GRAPHICS=terminal sh -c 'echo $$ > pid; "
                               "exec " +
                               shellQuote(exe) + " -q house.plt'\n"
                               "echo \"EXIT=$?\"\n"
                               "exec sleep 600\n");
    ASSERT_TRUE(session->start("sh " + shellQuote(script)));
  }

  // Waits until the viewer has drawn something: the pane holds more than blanks.
  bool waitForPicture() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const std::string pane = session->pane();
      if (pane.find_first_not_of(" \n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  bool waitForFile(const std::string& path, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (test::fileExists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Presses "*" until the dump is there. On a loaded machine a key can reach
  // the viewer while it still draws (and the drawing takes it); a second "*"
  // pressed while a dump runs is the dump's, which ignores it.
  bool dumpAppears(const std::string& path) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      session->sendKeys("'*'");
      if (waitForFile(path, 15)) return true;
    }
    return false;
  }

  TempDir dir{"kestrova_dump_run"};
  std::unique_ptr<TmuxSession> session;
};

TEST_F(ScreenDumpRun, StarWithPrinterPortFileWritesKestrvPrnAndTheViewerGoesOn) {
  view(programWithPrinterPort(6));
  ASSERT_TRUE(waitForPicture()) << session->pane();
  // A key pressed while the first drawing still runs is the drawing's: wait
  // until the viewer waits for keys.
  const std::string viewer = waitForLine(dir.file("pid"));
  EXPECT_TRUE(!viewer.empty() && waitsForInput(viewer));
  ASSERT_TRUE(dumpAppears(dir.file("KESTRV.PRN"))) << session->pane();
  const std::vector<uint8_t> dump = test::readFileBytes(dir.file("KESTRV.PRN"));
  ASSERT_GT(dump.size(), 100u);
  // The default FX-85: reset, line spacing, then the first band of 936 columns.
  EXPECT_EQ(std::vector<uint8_t>(dump.begin(), dump.begin() + 7),
            (std::vector<uint8_t>{27, '@', 27, '3', 24, 27, 'L'}));
  // Read back, the house is on the paper, within the 7.8 inches of a portrait dump.
  const test::DotPage page = test::decodeEscP(dump, 72, 216);
  EXPECT_GT(std::count(page.dots.begin(), page.dots.end(), 1), 500);
  EXPECT_LE(page.width, 936);
  // The viewer is still there: a second dump replaces the first.
  fs::remove(dir.file("KESTRV.PRN"));
  EXPECT_EQ(session->pane().find("EXIT="), std::string::npos);
  EXPECT_TRUE(dumpAppears(dir.file("KESTRV.PRN"))) << session->pane();
  // A key pressed while the dump still runs is the dump's (any key stops it):
  // wait until the viewer waits for keys again.
  const std::string pid = waitForLine(dir.file("pid"));
  EXPECT_TRUE(!pid.empty() && waitsForInput(pid));
  session->sendKeys("q");  // any key the viewer has no use for leaves it
  EXPECT_TRUE(session->waitFor("EXIT=")) << session->pane();
  for (const std::string& name : test::filesIn(dir.path))
    EXPECT_EQ(name.find(".T$$"), std::string::npos) << name;
}

// The box says what is wrong, and the viewer stays with its picture: "*" is
// the first key a newcomer tries.
TEST_F(ScreenDumpRun, PortThatCannotBeOpenedShowsTheMessageAndTheViewerStays) {
  view(programWithPrinterPort(0), "KESTROVA_LPT1=" + shellQuote(dir.file("no-such-printer")));
  ASSERT_TRUE(waitForPicture()) << session->pane();
  const std::string viewer = waitForLine(dir.file("pid"));
  EXPECT_TRUE(!viewer.empty() && waitsForInput(viewer));
  session->sendKeys("'*'");
  ASSERT_TRUE(session->waitFor("Can't open printer.  Online?")) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone("Can't open printer.  Online?")) << session->pane();
  // Still the viewer, waiting for its keys, with the picture back.
  EXPECT_TRUE(waitForPicture()) << session->pane();
  EXPECT_TRUE(waitUntil([&] { return waitsForInput(viewer); }));
  EXPECT_EQ(session->pane().find("EXIT="), std::string::npos) << session->pane();
  // Return leaves (the status says an error was shown on the way).
  session->sendKeys("Enter");
  EXPECT_TRUE(session->waitFor("EXIT=1")) << session->pane();
  EXPECT_FALSE(test::fileExists(dir.file("KESTRV.PRN")));
}

}  // namespace
}  // namespace kestrova::e2e
