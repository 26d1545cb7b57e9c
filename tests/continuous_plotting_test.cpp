#include "plotter/continuous_plotting.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/error_report.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "plotter/port_output.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::fileExists;
using test::filesIn;
using test::readWholeFile;
using test::writeWholeFile;

std::atomic<bool> escPressed{false};
int escWhenPressed() {
  return escPressed ? kKeyEsc : 0;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Polls until `done` holds; false after `timeoutMs`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double cpuSeconds(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void appendPiece(const std::string& path, const std::string& piece) {
  FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(piece.data(), 1, piece.size(), f);
  std::fclose(f);
}

// The plotter is LPT1, a plain file that collects what is sent.
class ContinuousPlottingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    startHeadlessScreen();
    resetPortOutput();
    clearLastError();
    escPressed = false;
    setWatchKeySource(escWhenPressed);
    watched_ = dir_.file("spool") + "/";
    mkdir(watched_.c_str(), 0755);
    printer_ = dir_.file("lp0");
    writeWholeFile(printer_, "");
    setenv("KESTROVA_LPT1", printer_.c_str(), 1);
    settings.plotterPort = 5;
    settings.headerFile[0] = settings.trailerFile[0] = '\0';
    settings.deleteWhenPlotting = 0;
    settings.continuousDelete = 0;
  }
  void TearDown() override {
    runOptions.settleMilliseconds = -1;
    setWatchKeySource(nullptr);
    clearScript();
    unsetenv("KESTROVA_LPT1");
    settings = saved_;
  }
  std::string sent() { return readWholeFile(printer_); }

  test::TempDir dir_;
  std::string watched_, printer_;
  SettingsRecord saved_;
};

TEST_F(ContinuousPlottingTest, SendsEachCompleteFileOnceAndSkipsWhatItMust) {
  for (bool inotify : {true, false}) {
    SCOPED_TRACE(inotify ? "with inotify" : "rescans only");
    writeWholeFile(printer_, "");
    for (const std::string& name : filesIn(watched_)) unlink((watched_ + name).c_str());
    escPressed = false;
    // There at the start: sent. A "$" extension and a read-only file: never.
    writeWholeFile(watched_ + "first.plt", "FIRST;");
    writeWholeFile(watched_ + "NOTE.$AB", "NOTE;");
    writeWholeFile(watched_ + "ro.plt", "READONLY;", 0444);
    double idleCpu = -1;
    clockid_t watchClock;
    pthread_getcpuclockid(pthread_self(), &watchClock);

    std::thread writer([&] {
      // Written slowly in pieces, closed between them: sent once, whole.
      const std::string slow = watched_ + "slow.plt";
      for (const char* piece : {"S1;", "S2;", "S3;", "S4;"}) {
        appendPiece(slow, piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      // Moved in from elsewhere once complete.
      writeWholeFile(dir_.file("moved.tmp"), "MOVED;");
      rename(dir_.file("moved.tmp").c_str(), (watched_ + "moved.plt").c_str());
      waitUntil([&] { return occurrences(sent(), "MOVED;") > 0 && occurrences(sent(), "S4;") > 0; });
      // Idle: the renamed files lie there and nothing is sent again.
      const double before = cpuSeconds(watchClock);
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      idleCpu = cpuSeconds(watchClock) - before;
      escPressed = true;
    });
    watchDirectory(watched_, false, false, inotify);
    writer.join();

    const std::string out = sent();
    EXPECT_EQ(occurrences(out, "FIRST;"), 1u) << out;
    EXPECT_EQ(occurrences(out, "S1;S2;S3;S4;"), 1u) << out;
    EXPECT_EQ(occurrences(out, "S1;"), 1u) << out;
    EXPECT_EQ(occurrences(out, "MOVED;"), 1u) << out;
    EXPECT_EQ(out.find("NOTE;"), std::string::npos);
    EXPECT_EQ(out.find("READONLY;"), std::string::npos);
    EXPECT_EQ(filesIn(watched_), (std::vector<std::string>{"NOTE.$AB", "first.$$$", "moved.$$$",
                                                            "ro.plt", "slow.$$$"}));
    EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
    // A sanity bound, far above what the watch costs: 0.1 s of CPU per 10 s.
    EXPECT_LT(idleCpu, 0.025) << "CPU seconds in 2.5 s of watching";
    EXPECT_GE(idleCpu, 0.0);
  }
}

TEST_F(ContinuousPlottingTest, DeleteModeAndDeleteWhenPlottingCarryOnAfterEachPlot) {
  settings.continuousDelete = 1;
  settings.deleteWhenPlotting = 1;  // the file is gone before the watch disposes of it
  writeWholeFile(watched_ + "one.plt", "ONE;");
  std::thread writer([&] {
    waitUntil([&] { return occurrences(sent(), "ONE;") > 0; });
    writeWholeFile(watched_ + "two.plt", "TWO;");
    waitUntil([&] { return occurrences(sent(), "TWO;") > 0 && !fileExists(watched_ + "two.plt"); });
    escPressed = true;
  });
  watchDirectory(watched_, false, false);
  writer.join();
  EXPECT_EQ(sent(), "ONE;TWO;");
  EXPECT_TRUE(filesIn(watched_).empty());
  EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
}

TEST_F(ContinuousPlottingTest, APlotThatDoesNotGoOutEndsTheWatchAndStaysWhereItIs) {
  writeWholeFile(watched_ + "stuck.plt", "STUCK;");
  setenv("KESTROVA_LPT1", dir_.file("no-dir/lp0").c_str(), 1);
  watchDirectory(watched_, false, false);  // ends by itself, without Esc
  EXPECT_EQ(lastErrorCode(), kErrorCantOpenPort);
  EXPECT_TRUE(fileExists(watched_ + "stuck.plt"));

  clearLastError();
  watchDirectory(dir_.file("no-such-dir/"), false, false);
  EXPECT_EQ(lastErrorCode(), 24);
  EXPECT_NE(lastErrorText().find("Directory name invalid: "), std::string::npos);
}

TEST_F(ContinuousPlottingTest, EveryWayAFileCanArriveIsSentOnceItHasSettled) {
  runOptions.settleMilliseconds = 300;
  // Sources outside the watched directory for the links.
  writeWholeFile(dir_.file("linked.plt"), "HARDLINK;");
  writeWholeFile(dir_.file("pointed.plt"), "SYMLINK;");
  writeWholeFile(watched_ + "late.plt", "CHMOD;", 0444);  // read-only for now
  struct Arrival {
    const char* how;
    std::function<void()> make;
  };
  const Arrival arrivals[] = {
      {"hard link", [&] { link(dir_.file("linked.plt").c_str(), (watched_ + "hard.plt").c_str()); }},
      {"symbolic link",
       [&] { symlink(dir_.file("pointed.plt").c_str(), (watched_ + "sym.plt").c_str()); }},
      {"O_TMPFILE and linkat",
       [&] {
         // Written before it has a name, named, and only then closed.
         const int fd = open(watched_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "TMPFILE;", 8), 8);
         const std::string proc = "/proc/self/fd/" + std::to_string(fd);
         ASSERT_EQ(linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, (watched_ + "tmp.plt").c_str(),
                          AT_SYMLINK_FOLLOW),
                   0);
         close(fd);
       }},
      {"made writable", [&] { chmod((watched_ + "late.plt").c_str(), 0644); }},
  };
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the read-only file is seen
    for (const Arrival& a : arrivals) a.make();
    waitUntil([&] {
      const std::string out = sent();
      for (const char* text : {"HARDLINK;", "SYMLINK;", "TMPFILE;", "CHMOD;"})
        if (out.find(text) == std::string::npos) return false;
      return true;
    });
    escPressed = true;
  });
  watchDirectory(watched_, false, false);
  writer.join();
  const std::string out = sent();
  for (const char* text : {"HARDLINK;", "SYMLINK;", "TMPFILE;", "CHMOD;"})
    EXPECT_EQ(occurrences(out, text), 1u) << text << " in " << out;
  EXPECT_EQ(filesIn(watched_),
            (std::vector<std::string>{"hard.$$$", "late.$$$", "sym.$$$", "tmp.$$$"}));
  EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
}

TEST_F(ContinuousPlottingTest, AWriterThatPausesLongerThanASecondIsWaitedForAsTheSettleTimeSays) {
  // Pauses of 1.3 s under a settle time of 2 s: margin for a loaded machine
  // both ways (the built-in second would send the pieces apart).
  runOptions.settleMilliseconds = 2000;
  std::thread writer([&] {
    // One writer opens the file afresh for each piece, with pauses over a
    // second; the other keeps it open through a pause longer than the settle time.
    const int held = open((watched_ + "held.plt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(write(held, "H1;", 3), 3);
    for (const char* piece : {"R1;", "R2;", "R3;"}) {
      appendPiece(watched_ + "reopened.plt", piece);
      if (std::string(piece) != "R3;") std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    }
    ASSERT_EQ(write(held, "H2;", 3), 3);
    close(held);
    waitUntil([&] { return occurrences(sent(), "H2;") > 0 && occurrences(sent(), "R3;") > 0; });
    escPressed = true;
  });
  watchDirectory(watched_, false, false);
  writer.join();
  const std::string out = sent();
  EXPECT_EQ(occurrences(out, "R1;R2;R3;"), 1u) << out;
  EXPECT_EQ(occurrences(out, "R1;"), 1u) << out;
  EXPECT_EQ(occurrences(out, "H1;H2;"), 1u) << out;
  EXPECT_EQ(occurrences(out, "H1;"), 1u) << out;
}

TEST_F(ContinuousPlottingTest, TheSameNameTwiceGoesOutTwiceUnderFreeNamesAndNeverAThirdTime) {
  runOptions.settleMilliseconds = 200;
  writeWholeFile(watched_ + "PLOT.$01", "OLD;");  // a plotted file from an earlier run
  writeWholeFile(watched_ + "PLOT.PLT", "FIRST;");
  std::thread cad([&] {
    // A CAD program that always prints to the same name.
    waitUntil([&] { return fileExists(watched_ + "PLOT.$$$"); });
    writeWholeFile(watched_ + "PLOT.PLT", "SECOND;");
    waitUntil([&] { return fileExists(watched_ + "PLOT.$02"); });
    escPressed = true;
  });
  watchDirectory(watched_, false, false);
  cad.join();
  EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
  EXPECT_EQ(sent(), "FIRST;SECOND;");
  EXPECT_EQ(readWholeFile(watched_ + "PLOT.$$$"), "FIRST;");
  EXPECT_EQ(readWholeFile(watched_ + "PLOT.$01"), "OLD;") << "an earlier plot replaced";
  EXPECT_EQ(readWholeFile(watched_ + "PLOT.$02"), "SECOND;");

  // The next start has nothing to send.
  escPressed = false;
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    escPressed = true;
  });
  watchDirectory(watched_, false, false);
  later.join();
  EXPECT_EQ(sent(), "FIRST;SECOND;");

  // With every plotted name taken, the rename fails with the reason and the
  // watch ends after that one plot.
  for (int n = 3; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "PLOT.$%02d", n);
    writeWholeFile(watched_ + name, "OLD;");
  }
  writeWholeFile(watched_ + "PLOT.PLT", "THIRD;");
  escPressed = false;
  watchDirectory(watched_, false, false);  // ends by itself
  EXPECT_EQ(lastErrorCode(), 26);
  EXPECT_EQ(lastErrorText(),
            "Error renaming plotted file: " + watched_ + "PLOT.PLT \u2014 File exists");
  EXPECT_EQ(sent(), "FIRST;SECOND;THIRD;");
}

// What the screen showed when F1 was pressed in the dialog.
std::vector<std::string> screenAtHelp;
int categoryAtHelp = -1;
void recordHelp() {
  screenAtHelp = test::screenRows();
  categoryAtHelp = currentHelpCategory();
}

void scriptText(const std::string& text) {
  for (char c : text) scriptKeys({static_cast<unsigned char>(c)});
}

TEST_F(ContinuousPlottingTest, SetupDialogTakesThePathAsTypedAndWarnsInDeleteMode) {
  setHelpHook(recordHelp);
  resetHelpContext();
  setHelpCategory(1);
  settings.continuousDelete = 1;
  // The path typed without its separator; F1 at the warning, then N.
  const std::string typed = dir_.file("Spool");
  mkdir(typed.c_str(), 0755);
  scriptText(typed);
  scriptKeys({kKeyEnter, kKeyF1, 'n'});
  continuousPlotting();
  setHelpHook(nullptr);
  EXPECT_EQ(std::string(defaultDirectory), typed + "/") << "kept as typed, with its separator";
  ASSERT_FALSE(screenAtHelp.empty());
  EXPECT_NE(screenAtHelp[5].find(" Continuous Plotting Setup "), std::string::npos);
  EXPECT_NE(screenAtHelp[9].find("Warning! "), std::string::npos);
  EXPECT_NE(screenAtHelp[11].find("will be deleted after plotting!!!  Yes, deleted!"),
            std::string::npos);
  EXPECT_NE(screenAtHelp[13].find("Do you wish to continue [Y/N]? "), std::string::npos);
  EXPECT_EQ(categoryAtHelp, kContinuousSetupHelpCategory);
  EXPECT_EQ(currentHelpCategory(), 1);

  // Rename mode: the three questions, then the watch (left at once with Esc).
  settings.continuousDelete = 0;
  escPressed = true;
  scriptKeys({kKeyEnter, 'y', 'n', 'n'});
  writeWholeFile(typed + "/a.plt", "A;");
  continuousPlotting();
  EXPECT_EQ(currentHelpCategory(), 1);
  EXPECT_EQ(sent(), "") << "Esc while watching leaves before anything settled";
  EXPECT_EQ(scriptLength(), 0u);
}

}  // namespace
}  // namespace kestrova
