#include "platform/graphics/window_presenter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/textwin/key_reader.h"
#include "test_support.h"

#if defined(KESTROVA_HAVE_SDL2)
#include "platform/graphics/sdl_functions.h"
#endif

namespace kestrova {
namespace {

#if defined(KESTROVA_HAVE_SDL2)

TEST(GraphicsWindowTest, SdlKeysBecomeDosKeyCodes) {
  struct Case { int keycode, mod, want; };
  const Case cases[] = {
      {SDLK_UP, 0, kKeyUp},           {SDLK_DOWN, 0, kKeyDown},       {SDLK_LEFT, 0, kKeyLeft},
      {SDLK_RIGHT, 0, kKeyRight},     {SDLK_HOME, 0, kKeyHome},       {SDLK_END, 0, kKeyEnd},
      {SDLK_PAGEUP, 0, kKeyPgUp},     {SDLK_PAGEDOWN, 0, kKeyPgDn},   {SDLK_INSERT, 0, kKeyIns},
      {SDLK_DELETE, 0, kKeyDel},      {SDLK_F1, 0, -59},              {SDLK_F10, 0, -68},
      {SDLK_F12, 0, -134},            {SDLK_F1, KMOD_LSHIFT, -84},    {SDLK_F2, KMOD_LCTRL, -95},
      {SDLK_F3, KMOD_LALT, -106},     {SDLK_ESCAPE, 0, 27},           {SDLK_RETURN, 0, 13},
      {SDLK_KP_ENTER, 0, 13},         {SDLK_BACKSPACE, 0, 8},         {SDLK_TAB, 0, 9},
      {SDLK_TAB, KMOD_LSHIFT, -15},   {SDLK_c, KMOD_LCTRL, 3},        {SDLK_x, KMOD_LALT, -45},
      {SDLK_1, KMOD_LALT, -120},
      // Characters arrive as typed text, not here.
      {SDLK_a, 0, 0},                 {SDLK_PLUS, 0, 0},              {SDLK_KP_PLUS, 0, 0},
  };
  ASSERT_TRUE(loadSdl());
  for (const Case& c : cases)
    EXPECT_EQ(dosKeyForSdl(c.keycode, c.mod), c.want) << SDL_GetKeyName(c.keycode) << " mod " << c.mod;
}

// A window on a private X server, with keys and clicks sent by xdotool the
// way a user's keyboard and mouse send them.
class GraphicsWindowXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const char* old = getenv("DISPLAY");
    saved_ = old ? old : "";
    hadDisplay_ = old != nullptr;
    setenv("DISPLAY", xvfb_.display.c_str(), 1);
    // SDL's own renderer: the X server has no GPU, and the GL drivers it
    // would load leave allocations behind that the leak check counts.
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }
  void TearDown() override {
    unsetenv("SDL_RENDER_DRIVER");
    if (hadDisplay_) setenv("DISPLAY", saved_.c_str(), 1);
    else unsetenv("DISPLAY");
  }
  // xdotool on the test's display, on the Kestrova window.
  int xdotool(const std::string& args) {
    int status = 0;
    test::runShell("DISPLAY=" + xvfb_.display + " xdotool search --sync --name '^Kestrova$' " + args +
                       " >/dev/null 2>&1",
                   &status);
    return status;
  }
  test::XvfbDisplay xvfb_;
  std::string saved_;
  bool hadDisplay_ = false;
};

TEST_F(GraphicsWindowXTest, KeysAndMouseArriveAsDosCodesAndModePixels) {
  Framebuffer fb(GraphicsMode::kVga);
  ASSERT_TRUE(displayReachable());
  auto p = openWindowPresenter(fb);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind(), PresenterKind::kWindow);
  EXPECT_TRUE(p->hasMouse());
  fb.setColor(kYellow);
  fb.circle(320, 240, 100);
  p->present();
  ASSERT_EQ(xdotool("windowfocus --sync %@ mousemove --window %@ 5 5"), 0);
  // Let the focus and the pointer settle before typing.
  while (p->waitInput(300)) {
  }
  p->flushKeys();
  ASSERT_EQ(xdotool("key --delay 20 Up Down Left Right Home End Prior Next Insert Delete F1 "
                    "plus KP_Add minus KP_Subtract asterisk p D BackSpace Escape Return KP_Up ctrl+x"),
            0);
  const std::vector<int> want = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyPgUp,
                                 kKeyPgDn, kKeyIns, kKeyDel, kKeyF1, '+', '+', '-', '-', '*', 'p',
                                 'D', kKeyBackspace, kKeyEsc, kKeyEnter, kKeyUp, 24};
  std::vector<int> got;
  while (got.size() < want.size()) {
    const int k = p->waitKey(20000);
    if (k == 0) break;
    got.push_back(k);
  }
  EXPECT_EQ(got, want);

  // Clicks at window points, at scale 1 and after the window has grown to
  // 1300x1000 (the picture as wide as the window, 1300x975 from y 12: a mode
  // pixel is 2.03125 window pixels).
  p->pressCount(MouseButton::kLeft);
  ASSERT_EQ(xdotool("mousemove --window %@ 100 120 click 1"), 0);
  while (p->releaseCount(MouseButton::kLeft) == 0 && p->waitInput(20000)) {
  }
  EXPECT_EQ(p->mousePosition(), (Point{100, 120}));
  EXPECT_EQ(p->pressCount(MouseButton::kLeft), 1);
  ASSERT_EQ(xdotool("windowsize --sync %@ 1300 1000"), 0);
  while (p->waitInput(500)) {
  }
  ASSERT_EQ(xdotool("mousemove --window %@ 210 220 click 3"), 0);
  while (p->releaseCount(MouseButton::kRight) == 0 && p->waitInput(20000)) {
  }
  EXPECT_EQ(p->mousePosition(), (Point{103, 102}));
  EXPECT_EQ(p->pressCount(MouseButton::kRight), 1);
  p->showMouseCursor(true);
  p->setMousePosition(300, 200);
  p->showMouseCursor(false);
  p->close();
}

#endif

TEST(GraphicsWindowTest, NoDisplayMeansNoWindow) {
  const char* d = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  const std::string savedD = d ? d : "", savedW = w ? w : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Framebuffer fb(GraphicsMode::kVga);
  EXPECT_FALSE(displayReachable());
  EXPECT_EQ(openWindowPresenter(fb), nullptr);
  if (d) setenv("DISPLAY", savedD.c_str(), 1);
  if (w) setenv("WAYLAND_DISPLAY", savedW.c_str(), 1);
}

}  // namespace
}  // namespace kestrova
