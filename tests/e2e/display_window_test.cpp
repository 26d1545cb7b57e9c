// The viewer in a window: the real kestrova on a private X server with the
// window presenter, keys sent by xdotool as a user's keyboard sends them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../xvfb_display.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

TEST(DisplayInWindow, ZoomEscIgnoredAndTheZoomedDxf) {
  test::XvfbDisplay xvfb;
  if (xvfb.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  writeWholeFile(dir.file("house.plt"),
                 readWholeFile(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/house.plt"));
  const std::string env = "DISPLAY=" + xvfb.display +
                          " KESTROVA_GRAPHICS=window SDL_RENDER_DRIVER=software";
  runShell("cd " + shellQuote(dir.path) + " && (sh -c 'echo $$ > pid; exec env " + env +
           " " + shellQuote(KESTROVA_EXE) +
           " house.plt' </dev/null >/dev/null 2>err.txt; echo $? > status) >/dev/null 2>&1 &");
  const std::string pid = waitForLine(dir.file("pid"));
  ASSERT_FALSE(pid.empty());
  auto xdotool = [&](const std::string& args) {
    int status = 0;
    // Found by its process: the window's name is UTF-8, which a name search misses.
    runShell("DISPLAY=" + xvfb.display + " xdotool search --sync --pid " + pid + " --class kestrova " + args +
                 " >/dev/null 2>&1",
             &status);
    return status;
  };
  // The window found may not be mapped yet, and focusing it fails until it is.
  int focused = -1;
  for (int attempt = 0; attempt < 50 && focused != 0; ++attempt) {
    if (attempt > 0) runShell("sleep 0.1");
    focused = xdotool("windowfocus --sync %@");
  }
  ASSERT_EQ(focused, 0);
  for (const char* key : {"plus", "Escape", "d"}) {
    EXPECT_TRUE(waitsForInput(pid)) << "before " << key << ": " << readWholeFile(dir.file("err.txt"));
    const int sent = xdotool(std::string("key ") + key);
    // "d" ends the viewer: its window may be gone before xdotool is done with
    // it, which xdotool reports as a failure. The status and the DXF below tell.
    if (std::string(key) != "d") {
      EXPECT_EQ(sent, 0) << key;
    }
  }
  const std::string status = waitForLine(dir.file("status"), 120000);
  if (status.empty()) runShell("kill " + pid + " 2>/dev/null");  // ours, and stuck
  EXPECT_EQ(status, "0") << readWholeFile(dir.file("err.txt"));
  // Esc did not leave: "d" made the zoomed DXF of the view "+" had made.
  const std::string dxf = readWholeFile(dir.file("house.dxf"));
  EXPECT_NE(dxf.find("LINE"), std::string::npos);
}

// The wheel and a drag with the right button, sent by xdotool as a mouse
// sends them; the zoomed DXF of the view they leave tells which of four
// strokes (one in each quarter of the page) it shows.
TEST(DisplayInWindow, TheWheelZoomsAtThePointerAndTheRightButtonDrags) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  struct Case {
    const char* name;
    const char* mouse;      // xdotool commands, %1 the window
    const char* endOfLine;  // the end of the one stroke the view shows
  };
  const Case cases[] = {
      // The upper left stroke is at (74, 68) of the 640x480 picture; two
      // steps zoom to a quarter of the page about it.
      {"wheel", "mousemove --window %1 74 68 click 4 sleep 0.3 click 4", " 11\n1.500000\n 21\n7.000000"},
      // The same in a 1000x700 window: the picture is 933x700 from x 33, and
      // the pointer maps back through that scale. Four steps: zoomed about
      // the window's corner instead, the view would show no stroke.
      {"wheel, window resized",
       "windowsize --sync %1 1000 700 sleep 0.5 mousemove --window %1 142 100 click 4 sleep 0.2 click 4 "
       "sleep 0.2 click 4 sleep 0.2 click 4",
       " 11\n1.500000\n 21\n7.000000"},
      // The lower right stroke moves from (551, 420) to about (251, 220).
      {"drag",
       "mousemove --window %1 400 300 mousedown 3 mousemove --window %1 300 250 "
       "mousemove --window %1 100 100 sleep 0.3 mouseup 3",
       " 11\n9.500000\n 21\n1.000000"},
  };
  for (const Case& c : cases) {
    // A server for each run, so that each window starts as the first one does.
    test::XvfbDisplay xvfb;
    ASSERT_FALSE(xvfb.display.empty());
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    writeWholeFile(dir.file("quads.plt"),
                   "IN;SP1;PU1000,7000;PD1500,7000;PU9000,7000;PD9500,7000;"
                   "PU1000,1000;PD1500,1000;PU9000,1000;PD9500,1000;");
    const std::string env = "DISPLAY=" + xvfb.display + " KESTROVA_GRAPHICS=window SDL_RENDER_DRIVER=software";
    runShell("cd " + shellQuote(dir.path) + " && (sh -c 'echo $$ > pid; exec env " + env + " " +
             shellQuote(KESTROVA_EXE) +
             " quads.plt' </dev/null >/dev/null 2>err.txt; echo $? > status) >/dev/null 2>&1 &");
    const std::string pid = waitForLine(dir.file("pid"));
    ASSERT_FALSE(pid.empty());
    auto xdotool = [&](const std::string& args) {
      int status = 0;
      runShell("DISPLAY=" + xvfb.display + " xdotool search --sync --pid " + pid + " --class kestrova " +
                   args + " >/dev/null 2>&1",
               &status);
      return status;
    };
    // The window may be found before it is mapped: focus it once it is.
    int focused = 1;
    for (int i = 0; i < 50 && focused != 0; ++i) {
      focused = xdotool("windowfocus --sync %1");
      if (focused != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(focused, 0) << c.name;
    ASSERT_TRUE(waitsForInput(pid)) << c.name << ": " << readWholeFile(dir.file("err.txt"))
                                    << readWholeFile(dir.file("status"));
    EXPECT_EQ(xdotool(c.mouse), 0) << c.name;
    EXPECT_TRUE(waitsForInput(pid)) << c.name;
    xdotool("key d");
    const std::string status = waitForLine(dir.file("status"), 120000);
    if (status.empty()) runShell("kill " + pid + " 2>/dev/null");  // ours, and stuck
    EXPECT_EQ(status, "0") << c.name << ": " << readWholeFile(dir.file("err.txt"));
    std::string dxf = readWholeFile(dir.file("quads.dxf"));
    std::erase(dxf, '\r');
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = dxf.find("\nLINE\n", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << c.name << "\n" << dxf;
    EXPECT_NE(dxf.find(c.endOfLine), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace kestrova::e2e
