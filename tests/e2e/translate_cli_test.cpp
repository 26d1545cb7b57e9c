// Whole-program runs of "kestrova -D NAME": without a terminal (standard input
// and output redirected) and, when tmux is there, in a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_record.h"
#include "e2e_support.h"

namespace kestrova {
namespace {

using e2e::readWholeFile;
using e2e::runShell;
using e2e::shellQuote;
using e2e::TempDir;
using e2e::writeWholeFile;
using test::ezdxfAvailable;
using test::fileExists;
using test::filesIn;

// Temporary output files (".KESTRV-....T$$") left in `dir`.
int temporaryFilesIn(const std::string& dir) {
  int count = 0;
  for (const std::string& name : filesIn(dir))
    if (name.rfind(".KESTRV-", 0) == 0) ++count;
  return count;
}

// The DXF checker's report and exit status (0: loaded and audited clean).
int checkDxf(const std::string& path, std::string& report) {
  int status = -1;
  report = test::runTestTool("check_dxf.py " + shellQuote(path), &status);
  return status;
}

const char kHouse[] =
    "IN;SP1;PU;PA2000,1000;PD;PA7000,1000,7000,4500,2000,4500,2000,1000;\n"
    "SP2;PU;PA4800,2000;CI70;PU;PA2600,2800;LBDOOR\x03;\n"
    "SP3;PU;PA9000,6200;PD;AA9000,7000,90;PU;VS10;SP0;\n";

struct RunResult {
  int status = -1;
  std::string out, err;
};

class TranslateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    plots = dir + "/plots";
    ASSERT_EQ(mkdir(plots.c_str(), 0755), 0);
    exe = KESTROVA_EXE;
  }

  // Runs `program` with `args` in `dir` with no terminal: standard input from
  // /dev/null, output and errors into files. `prefix` runs first in the shell.
  RunResult run(const std::string& args, const std::string& prefix = "") {
    const std::string command = "cd " + shellQuote(dir) + " && " + prefix + "exec " +
                                shellQuote(exe) + " " + args + " </dev/null >" +
                                shellQuote(dir + "/.out") + " 2>" + shellQuote(dir + "/.err");
    RunResult r;
    runShell(command, &r.status);
    r.out = readWholeFile(dir + "/.out");
    r.err = readWholeFile(dir + "/.err");
    unlink((dir + "/.out").c_str());
    unlink((dir + "/.err").c_str());
    return r;
  }

  // A copy of the program with its data files beside it, its settings record
  // changed by `change` (the record is found by its marker, as saving does).
  void useProgramWith(void (*change)(SettingsRecord&)) {
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    for (const std::string& name : filesIn(KESTROVA_BIN_DIR))
      if (name.rfind("KESTRV.", 0) == 0)
        writeWholeFile(bin + "/" + name, readWholeFile(std::string(KESTROVA_BIN_DIR) + "/" + name));
    std::string program = readWholeFile(KESTROVA_EXE);
    const std::string marker("SelfMod\0", 8);
    const std::size_t at = program.find(marker);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(program.find(marker, at + 1), std::string::npos);
    ASSERT_LE(at + sizeof(SettingsRecord), program.size());
    SettingsRecord record;
    std::memcpy(&record, program.data() + at, sizeof record);
    change(record);
    std::memcpy(program.data() + at, &record, sizeof record);
    exe = bin + "/kestrova";
    writeWholeFile(exe, program, 0755);
  }

  TempDir tmp{"kestrova-cli"};
  std::string dir, plots, exe;
};

TEST_F(TranslateCommandTest, WritesTheDxfBesideThePlotInItsCase) {
  struct Case {
    const char* plotFile;  // in plots/
    const char* argument;
    const char* dxf;  // expected in plots/
  } cases[] = {
      {"part7.plt", "plots/part7.plt", "part7.dxf"},
      {"PART8.PLT", "plots/PART8", "PART8.DXF"},
      // The argument's extension is dropped and the plot found in any case.
      {"Mixed.Plt", "-d plots/Mixed.xyz", "Mixed.DXF"},
      // Hidden plots are found in any case too.
      {".hidden.plt", "plots/.hidden", ".hidden.dxf"},
      // Another program's extension is read as named when NAME.PLT is not there.
      {"tiger.hpgl", "plots/tiger.hpgl", "tiger.dxf"},
  };
  // With both there, the Plot File Extension's file is the one read.
  writeWholeFile(plots + "/both.plt", kHouse);
  writeWholeFile(plots + "/both.hpgl", "IN;ZZ;");
  EXPECT_EQ(run("-D plots/both.hpgl").status, 0);
  // Paths longer than the settings record's 80-byte fields are held whole.
  const std::string deep = "a-directory-name-long-enough-to-take-a-path-past-eighty-characters";
  ASSERT_EQ(mkdir((plots + "/" + deep).c_str(), 0755), 0);
  writeWholeFile(plots + "/" + deep + "/a-plot-with-a-long-name-too.plt", kHouse);
  const RunResult r = run("-D plots/" + deep + "/a-plot-with-a-long-name-too");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(plots + "/" + deep + "/a-plot-with-a-long-name-too.dxf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    writeWholeFile(plots + "/" + c.plotFile, kHouse);
    const std::string args =
        std::string(c.argument).rfind("-d ", 0) == 0 ? c.argument : std::string("-D ") + c.argument;
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Without a terminal the run says what it wrote, in one line.
    EXPECT_EQ(r.err.rfind("kestrova: wrote plots/" + std::string(c.dxf) + " (7 vectors, ", 0), 0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.out.find("Kestrova "), std::string::npos);  // the banner line
    const std::string dxf = plots + "/" + c.dxf;
    ASSERT_TRUE(fileExists(dxf));
    const std::string bytes = readWholeFile(dxf);
    EXPECT_EQ(bytes.rfind("  0\r\nSECTION\r\n", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "EOF\r\n");
    EXPECT_EQ(temporaryFilesIn(plots), 0);
    EXPECT_EQ(temporaryFilesIn(dir), 0);
    if (ezdxfAvailable()) {
      std::string report;
      EXPECT_EQ(checkDxf(dxf, report), 0) << report;
      EXPECT_NE(report.find("LINE 4"), std::string::npos) << report;
      EXPECT_NE(report.find("CIRCLE 1"), std::string::npos) << report;
      EXPECT_NE(report.find("TEXT 1"), std::string::npos) << report;
      EXPECT_NE(report.find("ARC 1"), std::string::npos) << report;
    }
  }
}

TEST_F(TranslateCommandTest, FailuresExitOneAndLeaveEarlierFilesAlone) {
  const std::string earlier = "an earlier drawing\n";
  std::string big;
  while (big.size() < 64 * 1024) big += "PU;PA0,0;PD;PA10000,0,10000,5000;";
  struct Case {
    const char* name;
    const std::string* plot;  // contents of plots/part7.plt, nullptr = no plot file
    bool earlierDxf;          // plots/part7.dxf stands there before the run
    const char* prefix;       // shell commands before the program starts
    const char* message;      // expected on standard error
  };
  const std::string house = kHouse, unknown = "IN;PA10,10;ZZ;PD;PA20,20;";
  const Case cases[] = {
      {"missing plot", nullptr, false, "", "kestrova: Plot file not found: plots/part7.PLT\n"},
      {"existing DXF is not overwritten without a terminal", &house, true, "",
       "kestrova: plots/part7.dxf already exists; not overwritten without a terminal to ask (--force replaces it)\n"},
      // The strict vocabulary stops at a command no table knows.
      {"unrecognized command", &unknown, false, "KESTROVA_STRICT=1 ",
       "kestrova: Unrecognized plot command: ZZ at byte 11\n"},
      {"unrecognized command, earlier DXF kept", &unknown, true, "KESTROVA_STRICT=1 ", nullptr},
      // A full disk: the file size limit makes the writes fail part-way.
      {"write error", &big, false, "trap '' XFSZ; ulimit -f 8; ",
       "kestrova: Can't open DXF file: plots/part7.dxf \u2014 File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((plots + "/part7.plt").c_str());
    unlink((plots + "/part7.dxf").c_str());
    if (c.plot != nullptr) writeWholeFile(plots + "/part7.plt", *c.plot);
    if (c.earlierDxf) writeWholeFile(plots + "/part7.dxf", earlier);
    const RunResult r = run("-D plots/part7", c.prefix);
    EXPECT_EQ(r.status, 1);
    if (c.message != nullptr) {
      EXPECT_EQ(r.err, c.message);
    }
    EXPECT_EQ(temporaryFilesIn(plots), 0);
    if (c.earlierDxf) {
      EXPECT_EQ(readWholeFile(plots + "/part7.dxf"), earlier);
    } else {
      EXPECT_FALSE(fileExists(plots + "/part7.dxf"));
    }
  }
}

void binaryWithLog(SettingsRecord& record) {
  record.binaryDxf = 1;
  record.logIgnoredCommands = 1;
}

TEST_F(TranslateCommandTest, BinaryDxfAndLogFromTheSettingsInTheProgram) {
  useProgramWith(binaryWithLog);
  writeWholeFile(plots + "/house.plt", kHouse);
  const RunResult r = run("-D plots/house");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = readWholeFile(plots + "/house.dxf");
  EXPECT_EQ(bytes.compare(0, 22, std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)), 0);
  EXPECT_EQ(readWholeFile(plots + "/house.log"),
            "Commands ignored during creation of: plots/house.dxf\n"
            "VS: VS10\n"
            "Completed.\n");
  EXPECT_EQ(temporaryFilesIn(plots), 0);
  if (ezdxfAvailable()) {
    std::string report;
    EXPECT_EQ(checkDxf(plots + "/house.dxf", report), 0) << report;
    EXPECT_NE(report.find("LINE 4"), std::string::npos) << report;
  }
}

// A command no reading knows is skipped; the summary line counts them and
// names the first.
TEST_F(TranslateCommandTest, TheSummaryLineNamesTheUnknownCommandsSkipped) {
  writeWholeFile(plots + "/stray.plt", "IN;PU;PA10,10;X0=0;Y0=0;PD;PA20,20;");
  const RunResult r = run("-D plots/stray");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" vectors, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("); 2 unknown commands skipped; first: X0 at byte 14\n"), std::string::npos)
      << r.err;
}

// --progress shows the percentage read on one line of standard error, from
// 0% to 100%, and clears it for the summary line.
TEST_F(TranslateCommandTest, ProgressLineOnStandardError) {
  std::string big;
  while (big.size() < 256 * 1024) big += "PU;PA0,0;PD;PA10000,0,10000,5000;";
  writeWholeFile(plots + "/big.plt", big);
  const RunResult r = run("--progress -D plots/big");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("\rkestrova: plots/big.plt 0%", 0), 0u) << r.err;
  const std::size_t full = r.err.find("\rkestrova: plots/big.plt 100%");
  ASSERT_NE(full, std::string::npos) << r.err;
  const std::size_t summary = r.err.find("kestrova: wrote plots/big.dxf (");
  EXPECT_GT(summary, full);
  EXPECT_EQ(r.err[summary - 1], '\r');
  // An error mid-way never claims 100%.
  writeWholeFile(plots + "/bad.plt", big + "ZZ;");
  const RunResult bad = run("--strict --progress -D plots/bad");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find("100%"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("\rkestrova: Unrecognized plot command: ZZ"), std::string::npos) << bad.err;
}

TEST_F(TranslateCommandTest, OptionsOfTheRunOverrideTheSettingsOnce) {
  writeWholeFile(plots + "/house.plt", kHouse);
  // -o names the output; --binary for this run only; -q drops the banner.
  RunResult r = run("-q --binary -o out/h.dxf -D plots/house");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrova: Can't open temp file: out/ \u2014 No such file or directory\n");
  ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
  r = run("-q --binary -o out/h.dxf -D plots/house");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fileExists(plots + "/house.dxf"));
  EXPECT_EQ(readWholeFile(dir + "/out/h.dxf").rfind("AutoCAD Binary DXF", 0), 0u);
  // An existing output stays without --force, and is replaced with it.
  r = run("--ascii -o out/h.dxf -D plots/house");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readWholeFile(dir + "/out/h.dxf").rfind("AutoCAD Binary DXF", 0), 0u);
  r = run("--ascii --force -o out/h.dxf -D plots/house");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readWholeFile(dir + "/out/h.dxf").rfind("  0\r\nSECTION\r\n", 0), 0u);
  EXPECT_EQ(temporaryFilesIn(dir + "/out"), 0);
  // A DM/PL plot read as HPGL stops at its first command; --dialect dmpl reads it.
  writeWholeFile(plots + "/dm.plt", ";: H A U D 100,100 200,200 U ");
  r = run("-D plots/dm");
  EXPECT_EQ(r.status, 1);
  r = run("--dialect dmpl -D plots/dm");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(plots + "/dm.dxf"));
}

// -o (with --force) replaces only a regular file, or writes through a link
// to one: a device, a FIFO, a link to either, a directory or the plot being
// read are refused and stay as they were. A replaced DXF keeps its mode.
TEST_F(TranslateCommandTest, OutputTargetsThatMustNotBeReplaced) {
  writeWholeFile(plots + "/house.plt", kHouse);
  const std::string house = readWholeFile(plots + "/house.plt");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", (dir + "/to-fifo").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(link((plots + "/house.plt").c_str(), (dir + "/hard.plt").c_str()), 0);
  ASSERT_EQ(symlink("plots/house.plt", (dir + "/soft.plt").c_str()), 0);
  const bool root = geteuid() == 0;
  // A device node of our own, never the system's: the null device's numbers.
  if (root) {
    ASSERT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct Case {
    const char* target;
    const char* prefix;  // shell commands before the program starts
    const char* reason;
    mode_t type;  // what the target is, and stays
  } cases[] = {
      {"fifo", "", "not a regular file", S_IFIFO},
      {"to-fifo", "", "not a regular file", S_IFLNK},
      {"null", "", "not a regular file", S_IFCHR},
      {"/proc/self/fd/3", "exec 3<>fifo; ", "not a regular file", 0},
      {"folder", "", "Is a directory", S_IFDIR},
      {"plots/house.plt", "", "it is the plot being read", S_IFREG},
      {"hard.plt", "", "it is the plot being read", S_IFREG},
      {"soft.plt", "", "it is the plot being read", S_IFLNK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.type == S_IFCHR && !root) continue;
    const RunResult r = run(std::string("--force -o ") + c.target + " -D plots/house", c.prefix);
    if (c.type == S_IFDIR) {
      // A directory named as the output is a mistake in the command line.
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string("kestrova: -o ") + c.target +
                           " is a directory; -o names the output file"
                           " (kestrova --help lists the command line)\n");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("kestrova: Can't open DXF file: ") + c.target + " \u2014 " +
                           c.reason + "\n");
    }
    struct stat st;
    if (c.type != 0) {
      ASSERT_EQ(lstat((dir + "/" + c.target).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
    EXPECT_EQ(readWholeFile(plots + "/house.plt"), house);
    EXPECT_EQ(temporaryFilesIn(dir), 0);
    EXPECT_EQ(temporaryFilesIn(plots), 0);
  }

  // A replaced DXF keeps its permissions, whatever the umask; a link to a DXF
  // stays a link, and the file behind it takes the drawing.
  for (mode_t mode : {0600, 0640, 0666}) {
    SCOPED_TRACE(mode);
    writeWholeFile(dir + "/kept.dxf", "an earlier drawing\n");
    ASSERT_EQ(chmod((dir + "/kept.dxf").c_str(), mode), 0);
    const RunResult r = run("--force -o kept.dxf -D plots/house", "umask 077; ");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/kept.dxf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(readWholeFile(dir + "/kept.dxf").rfind("  0\r\nSECTION\r\n", 0), 0u);
  }
  ASSERT_EQ(symlink("kept.dxf", (dir + "/to-kept.dxf").c_str()), 0);
  writeWholeFile(dir + "/kept.dxf", "an earlier drawing\n");
  const RunResult r = run("--force -o to-kept.dxf -D plots/house");
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat((dir + "/to-kept.dxf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readWholeFile(dir + "/kept.dxf").rfind("  0\r\nSECTION\r\n", 0), 0u);
  EXPECT_EQ(temporaryFilesIn(dir), 0);
}

// ---- in a terminal ----

bool tmuxAvailable() {
  static const int status = std::system("command -v tmux >/dev/null 2>&1");
  return status == 0;
}

std::string tmux(const std::string& socket, const std::string& args) {
  return runShell("tmux -L " + socket + " " + args + " 2>/dev/null");
}

// Polls the pane until `text` shows (up to about ten seconds).
bool paneShows(const std::string& socket, const std::string& text, std::string& pane) {
  for (int i = 0; i < 200; ++i) {
    pane = tmux(socket, "capture-pane -p -t k");
    if (pane.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Starts the program in a tmux pane of 80x25 without the opening page (-q):
// an Esc sent to leave the page on a slow machine could land on the run's
// own windows instead. Its exit status lands in `status`.
void startInTmux(const std::string& socket, const std::string& dir, const std::string& exe,
                 const std::string& args, const std::string& status) {
  const std::string command = "cd " + shellQuote(dir) + " && TERM=xterm-256color " +
                              shellQuote(exe) + " -q " + args + "; echo $? > " +
                              shellQuote(status) + "; sleep 30";
  tmux(socket, "new-session -d -s k -x 80 -y 25 " + shellQuote(command));
}

bool waitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !fileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fileExists(path);
}

// A screen line of the pane (tmux trims trailing blanks).
std::string paneLine(const std::string& pane, int row) {
  std::size_t start = 0;
  for (int r = 0; r < row && start != std::string::npos; ++r) {
    start = pane.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return pane.substr(start, pane.find('\n', start) - start);
}

TEST_F(TranslateCommandTest, InATerminalTheRunAsksAndShowsItsWindows) {
  if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const std::string socket = "kestrova-cli-" + std::to_string(getpid());
  struct Server {
    std::string socket;
    ~Server() { tmux(socket, "kill-server"); }  // also when an assertion ends the test
  } server{socket};
  writeWholeFile(plots + "/part7.plt", kHouse);
  writeWholeFile(plots + "/part7.dxf", "an earlier drawing\n");

  // The overwrite question stands over the progress window; Yes lets the run go on.
  startInTmux(socket, dir, exe, "-D plots/part7", dir + "/status1");
  std::string pane;
  // The question's line is drawn after its title: wait for the whole of it.
  ASSERT_TRUE(paneShows(socket, "OK to overwrite file: plots/part7.dxf?", pane)) << pane;
  EXPECT_NE(pane.find("File Already Exists!"), std::string::npos) << pane;
  // What the question leaves of the progress window: its sides and bottom.
  EXPECT_EQ(
      paneLine(pane, 17), std::string(15, ' ') + "\u2514" +
                              [] {
                                std::string line;
                                for (int i = 0; i < 49; ++i) line += "\u2500";
                                return line;
                              }() +
                              "\u2518")
      << pane;
  tmux(socket, "send-keys -t k y Enter");
  ASSERT_TRUE(waitForFile(dir + "/status1"));
  tmux(socket, "kill-server");
  EXPECT_EQ(readWholeFile(dir + "/status1"), "0\n");
  EXPECT_EQ(readWholeFile(plots + "/part7.dxf").rfind("  0\r\nSECTION\r\n", 0), 0u);

  // An error box over the running translation; the key that closes it ends the run.
  // A server of its own: one still shutting down on the first socket would
  // take the new session down with it on a loaded machine.
  Server second{socket + "-2"};
  writeWholeFile(plots + "/bad.plt", "PU;PA1,1;ZZ;");
  startInTmux(second.socket, dir, exe, "--strict -D plots/bad", dir + "/status2");
  ASSERT_TRUE(paneShows(second.socket, "Unrecognized plot command: ZZ", pane)) << pane;
  EXPECT_NE(paneLine(pane, 15).find(">>> Hit Esc to abort <<<"), std::string::npos) << pane;
  tmux(second.socket, "send-keys -t k Enter");
  ASSERT_TRUE(waitForFile(dir + "/status2"));
  tmux(second.socket, "kill-server");
  EXPECT_EQ(readWholeFile(dir + "/status2"), "1\n");
  EXPECT_FALSE(fileExists(plots + "/bad.dxf"));
  EXPECT_EQ(temporaryFilesIn(plots), 0);
}

}  // namespace
}  // namespace kestrova
