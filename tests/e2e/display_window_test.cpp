// The viewer in a window: the real kestrova on a private X server with the
// window presenter, keys sent by xdotool as a user's keyboard sends them.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kestrova::e2e
