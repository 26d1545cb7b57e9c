#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/png_file.h"
#include "platform/graphics/terminal_input.h"
#include "platform/system/break_handler.h"
#include "platform/graphics/terminal_presenter.h"
#include "platform/textwin/key_reader.h"
#include "e2e/e2e_support.h"
#include "platform/textwin/text_screen.h"
#include "test_support.h"

namespace kestrova {
namespace {

TEST(GraphicsTerminalInputTest, BytesBecomeKeysAndMouseReports) {
  struct Case { std::string bytes; int key; size_t used; };
  const Case keys[] = {
      {"a", 'a', 1},           {"+", '+', 1},            {"\r", kKeyEnter, 1},
      {"\x7f", kKeyBackspace, 1}, {"\x1b[A", kKeyUp, 3},  {"\x1bOA", kKeyUp, 3},
      {"\x1b[B", kKeyDown, 3}, {"\x1b[C", kKeyRight, 3}, {"\x1b[D", kKeyLeft, 3},
      {"\x1b[H", kKeyHome, 3}, {"\x1b[F", kKeyEnd, 3},   {"\x1b[1~", kKeyHome, 4},
      {"\x1b[4~", kKeyEnd, 4}, {"\x1b[5~", kKeyPgUp, 4}, {"\x1b[6~", kKeyPgDn, 4},
      {"\x1b[2~", kKeyIns, 4}, {"\x1b[3~", kKeyDel, 4},  {"\x1bOP", kKeyF1, 3},
      {"\x1b[11~", kKeyF1, 5}, {"\x1b[21~", kKeyF10, 5}, {"\x1b[1;2P", -84, 6},
      {"\x1b[15;5~", -98, 7},  {"\x1bOk", '+', 3},       {"\x1bOm", '-', 3},
      {"\x1bOj", '*', 3},      {"\x1bOM", kKeyEnter, 3}, {"\x1bx", -45, 2},
      {"\x1b[1;5A", kKeyUp, 6}, {"\xc3\xa9", 130, 2},    {"\x03", 3, 1},
      {"\x1b\x1b[A", kKeyEsc, 1},
  };
  for (const Case& c : keys) {
    TerminalInput in;
    EXPECT_EQ(decodeTerminalInput(c.bytes, false, in), c.used) << testing::PrintToString(c.bytes);
    EXPECT_EQ(in.kind, TerminalInput::kKey) << testing::PrintToString(c.bytes);
    EXPECT_EQ(in.key, c.key) << testing::PrintToString(c.bytes);
  }
  // Unfinished: wait for more, or take the Esc when nothing more comes.
  for (std::string part : {"\x1b", "\x1b[", "\x1b[1;5", "\x1b[<0;10", "\xc3", "\x1b_Gi=31;OK"}) {
    TerminalInput in;
    EXPECT_EQ(decodeTerminalInput(part, false, in), 0u) << testing::PrintToString(part);
    EXPECT_EQ(decodeTerminalInput(part, true, in), part.size()) << testing::PrintToString(part);
  }
  TerminalInput esc;
  decodeTerminalInput("\x1b", true, esc);
  EXPECT_EQ(esc.key, kKeyEsc);

  struct Mouse { std::string bytes; TerminalInput::Action action; MouseButton button; int column, row; };
  const Mouse mice[] = {
      {"\x1b[<0;41;13M", TerminalInput::kPress, MouseButton::kLeft, 40, 12},
      {"\x1b[<0;41;13m", TerminalInput::kRelease, MouseButton::kLeft, 40, 12},
      {"\x1b[<2;1;1M", TerminalInput::kPress, MouseButton::kRight, 0, 0},
      {"\x1b[<35;80;25M", TerminalInput::kMotion, MouseButton::kMiddle, 79, 24},
      {"\x1b[<32;5;6M", TerminalInput::kMotion, MouseButton::kLeft, 4, 5},
  };
  for (const Mouse& m : mice) {
    TerminalInput in;
    EXPECT_EQ(decodeTerminalInput(m.bytes, false, in), m.bytes.size());
    EXPECT_EQ(in.kind, TerminalInput::kMouse) << testing::PrintToString(m.bytes);
    EXPECT_EQ(in.action, m.action) << testing::PrintToString(m.bytes);
    EXPECT_EQ(in.button, m.button) << testing::PrintToString(m.bytes);
    EXPECT_EQ(in.column, m.column);
    EXPECT_EQ(in.row, m.row);
  }
  // Answers and reports nobody asked for are taken whole.
  for (std::string reply : {"\x1b[?62;4;22c", "\x1b_Gi=31;OK\x1b\\", "\x1b[6;20;10t"}) {
    TerminalInput in;
    EXPECT_EQ(decodeTerminalInput(reply, false, in), reply.size());
    EXPECT_EQ(in.kind, TerminalInput::kReply);
    EXPECT_EQ(in.reply, reply);
  }
  // The wheel: 64 up, 65 down, at a cell; sideways (66, 67) is not used.
  struct Wheel { std::string bytes; int steps, column, row; };
  for (const Wheel& w : {Wheel{"\x1b[<64;3;4M", 1, 2, 3}, Wheel{"\x1b[<65;80;25M", -1, 79, 24}}) {
    TerminalInput in;
    EXPECT_EQ(decodeTerminalInput(w.bytes, false, in), w.bytes.size());
    EXPECT_EQ(in.kind, TerminalInput::kMouse);
    EXPECT_EQ(in.action, TerminalInput::kWheel);
    EXPECT_EQ(in.wheel, w.steps);
    EXPECT_EQ(in.column, w.column);
    EXPECT_EQ(in.row, w.row);
  }
  for (std::string junk : {"\x1b[<66;3;3M", "\x1b[200~", "\x1b[99~"}) {
    TerminalInput in;
    EXPECT_EQ(decodeTerminalInput(junk, false, in), junk.size());
    EXPECT_EQ(in.kind, TerminalInput::kNone) << testing::PrintToString(junk);
  }
}

#if defined(KESTROVA_HAVE_CHAFA)

// Text over a picture in symbols: framed where the terminal has the rows,
// without the frame where it has one row fewer, in two columns below that;
// at the cell of its pixel, moved to fit.
TEST(GraphicsTerminalTest, TextOverTheSymbolsFitsTheTerminal) {
  auto overlay = [](int count) {
    TextOverlay o;
    o.x = 320;
    o.y = 240;
    o.title = "Help";
    char line[16];
    for (int i = 0; i < count; ++i) {
      std::snprintf(line, sizeof line, "L%02d", i);
      o.lines.push_back(line);
    }
    return o;
  };
  const std::string framed = textOverlayBytes(overlay(10), 640, 480, 80, 25, 80, 25);
  EXPECT_NE(framed.find("\u250C"), std::string::npos);
  EXPECT_NE(framed.find(" Help "), std::string::npos);
  EXPECT_NE(framed.find("\x1b[13;41H"), std::string::npos);  // row 12, column 40: the pixel's cell
  EXPECT_NE(framed.find("L09"), std::string::npos);
  const std::string tall = textOverlayBytes(overlay(24), 640, 480, 80, 25, 80, 25);
  EXPECT_EQ(tall.find("\u250C"), std::string::npos);
  EXPECT_NE(tall.find("\x1b[1;"), std::string::npos);  // moved up to the first row
  EXPECT_NE(tall.find("L23"), std::string::npos);
  const std::string two = textOverlayBytes(overlay(30), 640, 480, 80, 20, 80, 20);
  const std::size_t first = two.find("L00"), beside = two.find("L15");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(beside, std::string::npos);
  EXPECT_EQ(two.substr(first, beside - first).find('\x1b'), std::string::npos) << "the same row";
  EXPECT_EQ(textOverlayBytes(TextOverlay{}, 640, 480, 80, 25, 80, 25), "");
}

Framebuffer testPicture(GraphicsMode mode) {
  Framebuffer fb(mode);
  fb.setColor(kYellow);
  fb.circle(fb.width() / 2, fb.height() / 2, fb.height() / 3);
  fb.setColor(kLightRed);
  fb.line(0, 0, fb.maxX(), fb.maxY());
  return fb;
}

TEST(GraphicsTerminalTest, FramesEncodeInEachForm) {
  const Framebuffer fb = testPicture(GraphicsMode::kVga);
  // Symbols at 80x25: the picture keeps its proportions (about 66 cells
  // wide in cells twice as tall as wide) and never passes the last row.
  const std::string symbols = encodeTerminalFrame(fb, TerminalImages::kSymbols, 80, 25, 8, 16);
  ASSERT_FALSE(symbols.empty());
  EXPECT_EQ(symbols.rfind("\x1b[H", 0), 0u);
  EXPECT_EQ(std::count(symbols.begin(), symbols.end(), '\n'), 24);
  EXPECT_EQ(symbols.find("\x1bP"), std::string::npos);
  // Sixel: one DCS image; kitty and iTerm2 their own escapes.
  const Framebuffer big = testPicture(GraphicsMode::k8514High);
  const std::string sixel = encodeTerminalFrame(big, TerminalImages::kSixel, 120, 50, 10, 20);
  EXPECT_NE(sixel.find("\x1bP"), std::string::npos);
  EXPECT_NE(sixel.find('q'), std::string::npos);
  // Kitty gets a PNG in chunks: small, and the PNG is the picture.
  const std::string kitty = encodeTerminalFrame(fb, TerminalImages::kKitty, 120, 50, 10, 20);
  EXPECT_NE(kitty.find("\x1b_Ga=T,f=100,"), std::string::npos);
  EXPECT_NE(kitty.find("m=0;"), std::string::npos);
  EXPECT_LT(kitty.size(), 200000u);
  std::string payload;
  for (size_t at = kitty.find("\x1b_G"); at != std::string::npos; at = kitty.find("\x1b_G", at + 1)) {
    const size_t semi = kitty.find(';', at), end = kitty.find("\x1b\\", at);
    if (semi < end) payload += kitty.substr(semi + 1, end - semi - 1);
  }
  std::string png;
  uint32_t bits = 0;
  int count = 0;
  for (char c : payload) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* d = c == '=' ? nullptr : std::strchr(digits, c);
    if (d == nullptr) break;
    bits = (bits << 6) | static_cast<uint32_t>(d - digits);
    if ((count += 6) >= 8) png += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  test::TempDir dir;
  test::writeWholeFile(dir.path + "/frame.png", png);
  RgbImage back;
  ASSERT_TRUE(readPng(dir.path + "/frame.png", back));
  EXPECT_TRUE(back == framebufferRgb(fb));
  const std::string iterm = encodeTerminalFrame(fb, TerminalImages::kIterm, 120, 50, 10, 20);
  EXPECT_NE(iterm.find("\x1b]1337;File="), std::string::npos);
}

// A pseudo-terminal with the presenter on its far side in a child process:
// the test is the terminal, answering the presenter's questions as a given
// terminal would and typing keys.
class PtyTerminal {
 public:
  // `answer` gets each chunk the child wrote and returns what the terminal
  // types back.
  explicit PtyTerminal(const std::string& term, bool withBreakHandler = false) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int results[2];
    if (pipe(results) != 0) return;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::close(results[0]);
      setenv("TERM", term.c_str(), 1);
      for (const char* v : {"TMUX", "KITTY_WINDOW_ID", "TERM_PROGRAM", "KESTROVA_TERMINAL_IMAGES", "COLORTERM"})
        unsetenv(v);
      // A fresh process (the test program again, running only the child's
      // part): the terminal library's worker threads do not survive a fork.
      setenv("KESTROVA_PTY_CHILD", std::to_string(results[1]).c_str(), 1);
      if (withBreakHandler) setenv("KESTROVA_PTY_BREAK", "1", 1);
      execl("/proc/self/exe", "kestrova_tests", "--gtest_filter=GraphicsTerminalChild.*",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(results[1]);
    results_ = results[0];
    fcntl(master_, F_SETFL, O_NONBLOCK);
    fcntl(results_, F_SETFL, O_NONBLOCK);
  }
  ~PtyTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (results_ >= 0) ::close(results_);
  }

  // Reads what the child shows and reports until the report holds `want`,
  // answering questions with `da1` (device attributes) and `kitty`.
  // `more` holds further questions and their answers.
  bool waitReport(const std::string& want, const std::string& da1, const std::string& kitty,
                  const std::vector<std::pair<std::string, std::string>>& more = {}, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {results_, POLLIN, 0}};
      poll(fds, 2, 20);
      char buffer[65536];
      ssize_t n;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) {
        shown_.append(buffer, static_cast<size_t>(n));
        // Answered in the order the questions came, as a terminal does.
        size_t from = asked_;
        std::vector<std::pair<size_t, std::string>> replies;
        auto ask = [&](const std::string& q, const std::string& a) {
          const size_t at = shown_.find(q, from);
          if (at != std::string::npos && !a.empty()) replies.push_back({at, a});
        };
        if (!kitty.empty()) ask("\x1b_Gi=31,", kitty);
        for (const auto& [q, a] : more) ask(q, a);
        ask("\x1b[c", da1);
        const size_t da1At = shown_.find("\x1b[c", from);
        if (da1At != std::string::npos) {
          std::sort(replies.begin(), replies.end());
          for (const auto& r : replies)
            if (r.first <= da1At) type(r.second);
          asked_ = da1At + 3;
        }
      }
      while ((n = read(results_, buffer, sizeof buffer)) > 0) report_.append(buffer, static_cast<size_t>(n));
      if (report_.find(want) != std::string::npos) return true;
    }
    return false;
  }
  void type(const std::string& bytes) { [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size()); }
  // Whatever the child shows until it ends.
  void drain() {
    char buffer[65536];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) shown_.append(buffer, static_cast<size_t>(n));
  }
  int exitStatus() {
    int status = -1;
    for (int waited = 0; waited < 20000; waited += 20) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      drain();
      usleep(20000);
    }
    return -1;
  }
  const std::string& shown() const { return shown_; }
  const std::string& report() const { return report_; }

 private:
  friend class GraphicsTerminalChild_RunsThePresenter_Test;
  // The child: opens the presenter as the terminal reports it, shows a
  // picture, and writes the images form and every key and click it gets
  // to `out` until Enter.
  static void runChild(int out) {
    if (getenv("KESTROVA_PTY_BREAK") != nullptr) installBreakHandler("Kestrova");
    forgetTerminalImages();
    Framebuffer fb = testPicture(GraphicsMode::kVga);
    auto p = openTerminalPresenter(fb, TerminalImages::kAsReported);
    if (!p) _exit(3);
    std::string line = std::string("images=") + terminalImagesName(detectTerminalImages()) + "\n";
    [[maybe_unused]] ssize_t n = write(out, line.data(), line.size());
    p->present();
    for (;;) {
      if (!p->waitInput(30000)) _exit(4);
      if (p->pressCount(MouseButton::kLeft) > 0) {
        const Point m = p->mousePosition();
        line = "click " + std::to_string(m.x) + "," + std::to_string(m.y) + "\n";
        n = write(out, line.data(), line.size());
      }
      const int key = p->pollKey();
      if (key == 0) continue;
      line = "key " + std::to_string(key) + "\n";
      n = write(out, line.data(), line.size());
      if (key == kKeyEnter) break;
    }
    p->close();
    n = write(out, "closed\n", 7);
  }

  pid_t pid_ = -1;
  int master_ = -1, results_ = -1;
  size_t asked_ = 0;
  std::string shown_, report_;
};

// The far side of PtyTerminal; skipped in an ordinary run.
TEST(GraphicsTerminalChild, RunsThePresenter) {
  const char* fd = getenv("KESTROVA_PTY_CHILD");
  if (fd == nullptr) GTEST_SKIP() << "runs only as the child of a pseudo-terminal test";
  unsetenv("KESTROVA_PTY_CHILD");
  PtyTerminal::runChild(std::atoi(fd));
  _exit(0);
}

// The program's side of the tmux test below: a text screen of many colours,
// the graphics over it, and the text screen again.
TEST(GraphicsTerminalChild, KeepsTheTextScreen) {
  if (getenv("KESTROVA_TMUX_CHILD") == nullptr) GTEST_SKIP() << "runs only inside the tmux test";
  if (startTextScreen() != ScreenMode::kCurses) _exit(3);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c)
      setCell(r, c, Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26), static_cast<uint8_t>((r * 16 + c) & 0x7F)});
  const std::string title = " text screen before the graphics ";
  for (size_t i = 0; i < title.size(); ++i) setCell(0, static_cast<int>(i), Cell{static_cast<uint8_t>(title[i]), 0x1E});
  refreshScreen();
  readKey();
  Framebuffer fb = testPicture(GraphicsMode::kVga);
  auto p = openTerminalPresenter(fb, TerminalImages::kSymbols);
  if (!p) _exit(4);
  p->present();
  while (p->readKey() != kKeyEnter) {
  }
  p->close();
  readKey();
  endTextScreen();
  _exit(0);
}

TEST(GraphicsTerminalTest, TextScreenComesBackExactlyInTmux) {
  if (!e2e::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  e2e::TmuxSession tmux(dir.path);
  ASSERT_TRUE(tmux.start("KESTROVA_TMUX_CHILD=1 KESTROVA_TERMINAL_IMAGES=symbols /proc/" +
                         std::to_string(getpid()) + "/exe --gtest_filter=GraphicsTerminalChild.KeepsTheTextScreen"
                         "; sleep 30"));
  ASSERT_TRUE(tmux.waitFor("text screen before the graphics", 20000)) << tmux.pane();
  const std::string before = tmux.paneWithColours();
  tmux.sendKeys("x");
  ASSERT_TRUE(tmux.waitForGone("text screen before the graphics", 20000));
  EXPECT_EQ(tmux.pane().find("ABCDEFG"), std::string::npos);  // the picture stands in its place
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitFor("text screen before the graphics", 20000)) << tmux.pane();
  EXPECT_EQ(tmux.paneWithColours(), before);
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "0");  // the text screen had it hidden
  tmux.sendKeys("x");
}

TEST(GraphicsTerminalTest, ImagesFollowWhatTheTerminalReports) {
  struct Case { std::string term, da1, kitty, want; };
  const Case cases[] = {
      {"xterm-256color", "\x1b[?62;4;22c", "", "images=sixel"},
      {"xterm-256color", "\x1b[?62;22c", "\x1b_Gi=31;OK\x1b\\", "images=kitty"},
      {"xterm-256color", "\x1b[?62;22c", "", "images=symbols"},
      {"linux", "\x1b[?6c", "", "images=symbols"},
  };
  for (const Case& c : cases) {
    PtyTerminal t(c.term);
    ASSERT_TRUE(t.waitReport("images=", c.da1, c.kitty)) << c.term << " " << testing::PrintToString(c.da1);
    EXPECT_NE(t.report().find(c.want), std::string::npos) << t.report();
    t.type("\r");
    EXPECT_TRUE(t.waitReport("closed", c.da1, c.kitty)) << c.want << ": " << t.report();
    EXPECT_EQ(t.exitStatus(), 0);
  }
}

TEST(GraphicsTerminalTest, SymbolsAt80x25TakeKeysAndClicks) {
  PtyTerminal t("xterm-256color");
  ASSERT_TRUE(t.waitReport("images=symbols", "\x1b[?62;22c", ""));
  // The picture in symbols, with the mouse on and the cursor hidden.
  ASSERT_TRUE(t.waitReport("images", "", ""));
  t.type("\x1b[A");
  t.type("\x1bOk");
  t.type("\x1b[6~");
  t.type("\x1b[<0;41;13M\x1b[<0;41;13m");
  t.type("D");
  t.type("\r");
  ASSERT_TRUE(t.waitReport("closed", "", "")) << t.report();
  // Keys in the order typed; the click between them counted on its own.
  // The click may be reported anywhere among them, as the bytes arrive.
  std::string keys;
  std::istringstream lines(t.report());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("key ", 0) == 0) keys += line + "\n";
  EXPECT_EQ(keys, "key -72\nkey 43\nkey -81\nkey 68\nkey 13\n") << t.report();
  EXPECT_NE(t.report().find("click 392,240\n"), std::string::npos) << t.report();
  EXPECT_NE(t.shown().find("\x1b[?1003h"), std::string::npos);  // mouse movements on
  EXPECT_NE(t.shown().find("\x1b[?1003l"), std::string::npos);  // and off again
  EXPECT_NE(t.shown().find("\x1b[?1049l"), std::string::npos);  // the screen given back
  EXPECT_EQ(t.exitStatus(), 0);
}

TEST(GraphicsTerminalTest, CtrlCGivesTheTerminalBack) {
  PtyTerminal t("xterm-256color", true);
  ASSERT_TRUE(t.waitReport("images=symbols", "\x1b[?62;22c", ""));
  const size_t before = t.shown().size();
  t.type("\x03");
  EXPECT_EQ(t.exitStatus(), 130);
  t.drain();
  const std::string after = t.shown().substr(before);
  EXPECT_NE(after.find("\x1b[?1003l"), std::string::npos) << testing::PrintToString(after);
  EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << testing::PrintToString(after);
  EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << testing::PrintToString(after);
}

TEST(GraphicsTerminalTest, PixelTerminalsReportTheMouseInPixels) {
  // A sixel terminal of 10 x 20 pixel cells that reports the mouse in pixels.
  PtyTerminal t("xterm-256color");
  const std::vector<std::pair<std::string, std::string>> more = {
      {"\x1b[16t", "\x1b[6;20;10t"}, {"\x1b[?1016$p", "\x1b[?1016;2$y"}};
  ASSERT_TRUE(t.waitReport("images=sixel", "\x1b[?62;4c", "", more));
  // 80 x 24 cells of 10 x 20 hold the 640 x 480 picture at its own size.
  t.type("\x1b[<0;101;51M\x1b[<0;101;51m\r");
  ASSERT_TRUE(t.waitReport("closed", "", "")) << t.report();
  EXPECT_NE(t.report().find("click 100,50\n"), std::string::npos) << t.report();
  EXPECT_NE(t.shown().find("\x1b[?1016h"), std::string::npos);
  EXPECT_NE(t.shown().find("\x1bP"), std::string::npos);  // the picture as sixels
  EXPECT_EQ(t.exitStatus(), 0);
}

#endif

}  // namespace
}  // namespace kestrova
