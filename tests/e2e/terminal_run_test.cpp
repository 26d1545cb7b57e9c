// The whole program in a terminal: tmux runs the built kestrova in an 80x25
// window, the tests type keys and read the screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kInterrupted = "Kestrova terminated by keyboard interrupt.";
const char* const kOpeningText = "K E S T R O V A";
const char* const kBoxPrompt = "Press any key to continue (or F1 for more info)";

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
    session = std::make_unique<TmuxSession>(dir.path);
  }

  // Runs kestrova (`exe`, with `args` already quoted for sh) in the window
  // under `term`; afterwards the window shows "EXIT=status" and the line modes
  // of the terminal, and stays open.
  void run(const std::string& args, const std::string& exe = KESTROVA_EXE,
           const std::string& term = "xterm-256color") {
    const std::string script = dir.file("run.sh");
    writeWholeFile(script,
                   "trap : INT\n"  // the shell stays to report; kestrova gets Ctrl-C as usual
                   "cd " +
                       shellQuote(dir.path) +
                       "\n"
                       "TERM=" +
                       term + " " + shellQuote(exe) + " " + args +
                       "\n"
                       "echo \"EXIT=$?\"\n"
                       "printf 'MODES= %s\\n' \"$(stty -a | tr ' ;' '\\n\\n' | "
                       "grep -E '^-?(echo|icanon|onlcr|icrnl)$' | tr '\\n' ' ')\"\n"
                       "exec sleep 600\n");
    ASSERT_TRUE(session->start("sh " + shellQuote(script)));
  }

  // A copy of kestrova in the test's directory, with `helpFile` beside it
  // (nothing when empty).
  std::string copyOfProgram(const std::string& helpFile) {
    const std::string exe = dir.file("kestrova");
    fs::copy_file(KESTROVA_EXE, exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    fs::remove(dir.file("KESTRV.HLP"));
    if (!helpFile.empty()) writeWholeFile(dir.file("KESTRV.HLP"), helpFile);
    return exe;
  }

  // The built help file with the opening page's number changed, so that
  // start-up reports error 30 while every other page can still be shown.
  static std::string helpFileWithoutOpeningPage() {
    std::string help = readWholeFile(std::string(KESTROVA_BIN_DIR) + "/KESTRV.HLP");
    size_t at = help.find('\n');
    if (at == std::string::npos) return "";
    for (size_t r = at + 1; r + 36 <= help.size(); r += 36) {
      int32_t offset;
      std::memcpy(&offset, help.data() + r + 32, 4);
      if (offset == -1) break;
      const int number = static_cast<uint8_t>(help[r]) | static_cast<uint8_t>(help[r + 1]) << 8;
      if (number == 109) {
        help[r] = static_cast<char>(32109 & 0xFF);
        help[r + 1] = static_cast<char>(32109 >> 8);
        return help;
      }
    }
    return "";
  }

  // Quits from the main menu once it is shown.
  void leaveMainMenu() {
    ASSERT_TRUE(session->waitFor("Current Settings")) << session->pane();
    session->sendKeys("q");
    ASSERT_TRUE(session->waitFor("Really quit Kestrova?")) << session->pane();
    session->sendKeys("y");
  }

  // The program has ended: its status and a terminal given back whole.
  void expectEndedCleanly(const std::string& status) {
    ASSERT_TRUE(session->waitFor("MODES=")) << session->pane();
    const std::string screen = session->pane();
    EXPECT_NE(screen.find("EXIT=" + status + "\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Kestrova " KESTROVA_VERSION), std::string::npos) << screen;
    std::istringstream modes(screen.substr(screen.find("MODES=") + 6));
    std::string line;
    std::getline(modes, line);
    std::istringstream words(line);
    std::set<std::string> set;
    for (std::string w; words >> w;) set.insert(w);
    for (const char* mode : {"echo", "icanon", "onlcr", "icrnl"})
      EXPECT_TRUE(set.count(mode)) << mode << " not restored: " << line;
    EXPECT_EQ(session->format("#{alternate_on}"), "0");
    EXPECT_EQ(session->format("#{mouse_any_flag}"), "0");
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(TerminalRun, OpeningPageIsLeftWithEscOrStartKestrova) {
  for (const char* key : {"Escape", "Enter"}) {
    SCOPED_TRACE(key);
    session = std::make_unique<TmuxSession>(dir.path);
    run("");
    ASSERT_TRUE(session->waitFor(kOpeningText)) << session->pane();
    const std::string page = session->pane();
    EXPECT_NE(page.find("Start Kestrova"), std::string::npos);
    EXPECT_NE(page.find("Kestrova Help"), std::string::npos);
    // The opening page has no note for leaving help.
    EXPECT_EQ(page.find("ESC to Return to Kestrova"), std::string::npos);
    // The bar starts on "Start Kestrova", the first reference of the page.
    session->sendKeys(key);
    leaveMainMenu();
    expectEndedCleanly("0");
    EXPECT_EQ(session->pane().find(kOpeningText), std::string::npos);
  }
}

TEST_F(TerminalRun, HelpFromAnErrorBoxReturnsToTheBox) {
  // The error box must come from an action: errors raised while the opening
  // page is shown come from inside help, which does not open twice.
  const std::string probe =
      runShell(shellQuote(KESTROVA_EXE) + " -D no-such-plot </dev/null 2>&1 >/dev/null");
  if (probe.find("not available yet") != std::string::npos)
    GTEST_SKIP() << "-D is not wired in yet: " << probe;

  for (const char* leave : {"Escape", "C-c"}) {
    SCOPED_TRACE(leave);
    session = std::make_unique<TmuxSession>(dir.path);
    run("-D no-such-plot");
    ASSERT_TRUE(session->waitFor(kOpeningText)) << session->pane();
    session->sendKeys("Escape");
    ASSERT_TRUE(session->waitFor("Plot file not found: ")) << session->pane();
    EXPECT_NE(session->pane().find(kBoxPrompt), std::string::npos);

    session->sendKeys("F1");
    ASSERT_TRUE(session->waitFor("ESC to Return to Kestrova")) << session->pane();
    EXPECT_EQ(session->pane().find(kBoxPrompt), std::string::npos) << "help covers the box";
    session->sendKeys(leave);
    if (std::string(leave) == "C-c") {
      expectEndedCleanly("130");
      EXPECT_NE(session->pane().find(kInterrupted), std::string::npos) << session->pane();
      continue;
    }
    ASSERT_TRUE(session->waitForGone("ESC to Return to Kestrova")) << session->pane();
    const std::string box = session->pane();
    EXPECT_NE(box.find("Plot file not found: "), std::string::npos) << box;
    EXPECT_NE(box.find(kBoxPrompt), std::string::npos) << box;
    EXPECT_EQ(box.find("EXIT="), std::string::npos) << "the box stopped waiting";
    session->sendKeys("Enter");
    expectEndedCleanly("1");
  }
}

TEST_F(TerminalRun, HelpFileFaultsAreReportedAtStartUp) {
  struct Case {
    const char* name;
    std::string helpFile;
    const char* error;
  };
  const Case cases[] = {
      {"no help file", "", "Can't open help file: "},
      {"no opening page", helpFileWithoutOpeningPage(), "Key not found in help file: 109"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = std::make_unique<TmuxSession>(dir.path);
    run("", copyOfProgram(c.helpFile));
    ASSERT_TRUE(session->waitFor(c.error)) << session->pane();
    EXPECT_NE(session->pane().find(kBoxPrompt), std::string::npos) << session->pane();
    // The program carries on after the box: without arguments into the main menu.
    session->sendKeys("Enter");
    leaveMainMenu();
    expectEndedCleanly("0");
  }
}

TEST_F(TerminalRun, CtrlCAnywhereLeavesACleanTerminal) {
  struct Case {
    const char* name;
    bool helpFile;
    const char* waitFor;
    const char* term;
  };
  const Case cases[] = {
      {"at the opening page", true, kOpeningText, "xterm-256color"},
      {"in an error box", false, "Can't open help file: ", "xterm-256color"},
      // The Linux console has no alternate screen to leave: the screen must
      // be cleared before the message.
      {"regression: a terminal without an alternate screen kept the last page", true,
       kOpeningText, "linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (runShell(std::string("tput -T ") + c.term + " clear >/dev/null 2>&1 && echo ok") != "ok\n")
      continue;  // no terminfo entry for it here
    session = std::make_unique<TmuxSession>(dir.path);
    if (c.helpFile)
      run("", KESTROVA_EXE, c.term);
    else
      run("", copyOfProgram(""), c.term);
    ASSERT_TRUE(session->waitFor(c.waitFor)) << session->pane();
    session->sendKeys("C-c");
    expectEndedCleanly("130");
    const std::string screen = session->pane();
    EXPECT_NE(screen.find(kInterrupted), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kOpeningText), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Start Kestrova"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kBoxPrompt), std::string::npos) << screen;
  }
}

TEST_F(TerminalRun, WaitingAtTheOpeningPageUsesNoProcessorTime) {
  const std::string script = dir.file("idle.sh");
  writeWholeFile(script, "exec env TERM=xterm-256color " + shellQuote(KESTROVA_EXE) + "\n");
  ASSERT_TRUE(session->start("sh " + shellQuote(script)));
  ASSERT_TRUE(session->waitFor(kOpeningText)) << session->pane();
  const std::string pid = session->format("#{pane_pid}");
  ASSERT_FALSE(pid.empty());
  ASSERT_NE(readWholeFile("/proc/" + pid + "/cmdline").find("kestrova"), std::string::npos);

  sleep(10);
  const std::string stat = readWholeFile("/proc/" + pid + "/stat");
  // Fields after the command name in parentheses: utime and stime are the
  // 12th and 13th of them.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  ASSERT_GT(f.size(), 13u);
  const double seconds =
      static_cast<double>(std::stoll(f[11]) + std::stoll(f[12])) / sysconf(_SC_CLK_TCK);
  EXPECT_LT(seconds, 0.1) << "processor time while waiting: " << seconds << " s";
  EXPECT_NE(session->pane().find(kOpeningText), std::string::npos);
  session->sendKeys("Escape");
}

TEST_F(TerminalRun, AnUnusableTerminalRunsWithoutScreens) {
  struct Case {
    const char* args;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"", "2", "kestrova: the main menu needs a terminal"},
      {"-D part7", "1", "kestrova: Plot file not found: part7.PLT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    session = std::make_unique<TmuxSession>(dir.path);
    run(c.args, KESTROVA_EXE, "no-such-terminal-kestrova");
    // Nothing waits for a key: the run ends on its own.
    ASSERT_TRUE(session->waitFor("MODES=")) << session->pane();
    const std::string screen = session->pane();
    EXPECT_NE(screen.find(std::string("EXIT=") + c.status + "\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kOpeningText), std::string::npos) << screen;
    if (c.message != nullptr) {
      EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    }
  }
}

// Under tmux's own terminal description the keypad arrives as SS3 sequences
// curses does not know: they are keys, and a sequence nobody knows is
// dropped whole. Regression: keypad Enter searched for the letter M, and an
// unknown ESC [ ... ~ acted as Esc and ended the program.
TEST_F(TerminalRun, KeypadKeysAndUnknownSequencesUnderTmux) {
  if (runShell("tput -T tmux-256color clear >/dev/null 2>&1 && echo ok") != "ok\n")
    GTEST_SKIP() << "no terminal description for tmux-256color";
  run("", KESTROVA_EXE, "tmux-256color");
  ASSERT_TRUE(session->waitFor(kOpeningText)) << session->pane();
  session->sendKeys("-H 1b 5b 39 39 7e");  // ESC [ 9 9 ~
  session->sendKeys("-H 1b 4f 35 5a");     // ESC O 5 Z
  // Keypad 6 (Right) moves the bar to "Using Help", keypad Enter follows it.
  session->sendKeys("KP6");
  session->sendKeys("KPEnter");
  ASSERT_TRUE(session->waitFor("Help shows the page for the menu item")) << session->pane();
  session->sendKeys("Escape");
  leaveMainMenu();
  expectEndedCleanly("0");
}

// A closed terminal, `timeout` or `kill` end the program the way Ctrl-C does:
// caught while a translation's temporary DXF is open (the log's overwrite
// question waits), the run leaves no temporary file, gives the terminal back
// and ends with 128 + the signal's number. Even kill -9 leaves nothing: the
// temporary file has no name yet.
TEST_F(TerminalRun, SignalsLeaveNoTemporaryFileAndACleanTerminal) {
  // A copy of the program that logs ignored commands.
  const std::string exe = copyOfProgram(readWholeFile(std::string(KESTROVA_BIN_DIR) + "/KESTRV.HLP"));
  std::string program = readWholeFile(exe);
  const size_t at = program.find(std::string("Self") + "Mod" + std::string(1, '\0'));
  ASSERT_NE(at, std::string::npos);
  program[at + offsetof(SettingsRecord, logIgnoredCommands)] = 1;
  writeWholeFile(exe, program, 0755);
  // Started through a script that leaves the program's process id behind.
  const std::string wrapper = dir.file("wrap.sh");
  writeWholeFile(wrapper, "#!/bin/sh\necho $$ >" + shellQuote(dir.file("pid")) + "\nexec " +
                              shellQuote(exe) + " \"$@\"\n", 0755);

  const struct {
    const char* signal;
    const char* status;
    const char* line;  // nullptr: killed outright, nothing is put back
  } cases[] = {
      {"TERM", "143", "Kestrova terminated by SIGTERM."},
      {"HUP", "129", "Kestrova terminated: the terminal hung up (SIGHUP)."},
      {"KILL", "137", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    writeWholeFile(dir.file("part7.plt"), "IN;SP1;PU;PA0,0;PD;PA100,100;");
    writeWholeFile(dir.file("part7.log"), "an earlier log\n");
    std::remove(dir.file("part7.dxf").c_str());
    std::remove(dir.file("pid").c_str());
    session = std::make_unique<TmuxSession>(dir.path);
    run("-q -D part7", wrapper);
    ASSERT_TRUE(session->waitFor("OK to overwrite file: part7.log?")) << session->pane();
    std::string pid = readWholeFile(dir.file("pid"));
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ASSERT_FALSE(pid.empty());
    // The DXF is being written while the question waits.
    const std::string open = runShell("ls -l /proc/" + pid + "/fd 2>/dev/null");
    EXPECT_TRUE(open.find(".KESTRV-") != std::string::npos ||
                open.find(dir.path + "/#") != std::string::npos)
        << open;
    runShell(std::string("kill -") + c.signal + " " + pid);
    if (c.line != nullptr) {
      expectEndedCleanly(c.status);
      EXPECT_NE(session->pane().find(c.line), std::string::npos) << session->pane();
    } else {
      // The terminal stays raw, so the shell's lines land where they may.
      ASSERT_TRUE(session->waitFor("MODES=")) << session->pane();
      EXPECT_NE(session->pane().find(std::string("=") + c.status), std::string::npos)
          << session->pane();
    }
    for (const std::string& name : test::filesIn(dir.path))
      EXPECT_NE(name.rfind(".KESTRV-", 0), 0u) << name;
    EXPECT_EQ(readWholeFile(dir.file("part7.log")), "an earlier log\n");
    EXPECT_FALSE(test::fileExists(dir.file("part7.dxf")));
  }
}

}  // namespace
}  // namespace kestrova::e2e
