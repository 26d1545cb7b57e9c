// The viewer in a terminal: tmux runs the built kestrova in an 80x25 window
// with the terminal presenter drawing in Unicode symbols; the tests press the
// viewer's keys and read the window back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

class DisplayInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
    writeWholeFile(dir.file("house.plt"), readWholeFile(std::string(KESTROVA_SOURCE_DIR) +
                                                        "/data/samples/house.plt"));
    session = std::make_unique<TmuxSession>(dir.path);
  }

  // Runs kestrova with `args` in the window; afterwards it shows "EXIT=status"
  // and the terminal's line modes, and stays open.
  void run(const std::string& args) {
    const std::string script = dir.file("run.sh");
    writeWholeFile(script, "cd " + shellQuote(dir.path) +
                               "\n"
                               "printf 'BEFORE THE RUN\\n'\n"
                               "TERM=xterm-256color KESTROVA_GRAPHICS=terminal "
                               "KESTROVA_TERMINAL_IMAGES=symbols sh -c 'echo $$ > pid; exec " +
                               shellQuote(KESTROVA_EXE) + " " + args +
                               "'\n"
                               "echo \"EXIT=$?\"\n"
                               "printf 'MODES= %s\\n' \"$(stty -a | tr ' ;' '\\n\\n' | "
                               "grep -E '^-?(echo|icanon)$' | tr '\\n' ' ')\"\n"
                               "exec sleep 600\n");
    ASSERT_TRUE(session->start("sh " + shellQuote(script)));
  }

  // The window once kestrova waits for a key with everything drawn.
  std::string whenWaiting() {
    const std::string pid = waitForLine(dir.file("pid"));
    EXPECT_TRUE(!pid.empty() && waitsForInput(pid));
    return session->pane();
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(DisplayInTerminal, OpenZoomEscIgnoredReturnLeaves) {
  run("-q house.plt");
  // The drawing replaces the text: symbols, no shell line.
  ASSERT_TRUE(session->waitForGone("BEFORE THE RUN")) << session->pane();
  const std::string drawn = whenWaiting();
  EXPECT_EQ(drawn.find("EXIT="), std::string::npos) << drawn;
  session->sendKeys("+");
  std::string zoomed = whenWaiting();
  for (int i = 0; i < 250 && zoomed == drawn; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    zoomed = session->pane();
  }
  EXPECT_NE(zoomed, drawn) << "the zoom redraws";
  session->sendKeys("Escape");
  const std::string afterEsc = whenWaiting();
  EXPECT_EQ(afterEsc, zoomed) << "Esc is ignored";
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("MODES=")) << session->pane();
  const std::string screen = session->pane();
  EXPECT_NE(screen.find("BEFORE THE RUN"), std::string::npos) << screen;
  EXPECT_NE(screen.find("EXIT=0\n"), std::string::npos) << screen;
  const std::string modes = screen.substr(screen.find("MODES="));
  const std::string line = modes.substr(0, modes.find('\n')) + " ";
  EXPECT_NE(line.find(" echo "), std::string::npos) << line;
  EXPECT_NE(line.find(" icanon "), std::string::npos) << line;
  EXPECT_EQ(session->format("#{alternate_on}"), "0");
}

TEST_F(DisplayInTerminal, AnErrorMidDrawingClosesTheGraphicsAndShowsTheBox) {
  // The strict vocabulary stops at a command no table knows.
  writeWholeFile(dir.file("broken.plt"), "IN;SP1;PU0,0;PD5000,5000;ZZ;PD0,5000;");
  run("-q --strict broken.plt");
  ASSERT_TRUE(session->waitFor("Unrecognized plot command: ZZ")) << session->pane();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("EXIT=1")) << session->pane();
}

// In symbols the 8x8 font cannot be read: F1's key list comes as terminal
// text over the picture, and goes with the next key.
TEST_F(DisplayInTerminal, HelpInSymbolsIsTerminalText) {
  run("-q house.plt");
  ASSERT_TRUE(session->waitForGone("BEFORE THE RUN")) << session->pane();
  const std::string drawn = whenWaiting();
  EXPECT_EQ(drawn.find("Restore initial view"), std::string::npos);
  session->sendKeys("F1");
  ASSERT_TRUE(session->waitFor("Restore initial view")) << session->pane();
  const std::string help = whenWaiting();
  for (const char* line : {"Zoom in", "Lower right corner", "Fit the whole drawing", "Make zoomed DXF",
                           "Zoom at the pointer"})
    EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
  session->sendKeys("x");  // any key closes the list; the viewer goes on
  ASSERT_TRUE(session->waitForGone("Restore initial view")) << session->pane();
  EXPECT_EQ(whenWaiting().find("EXIT="), std::string::npos);
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("EXIT=0")) << session->pane();
}

}  // namespace
}  // namespace kestrova::e2e
