// The progress window of a long translation, in a real terminal: its counters
// go on changing while the run goes on (they are painted a few times a second,
// not at every command), and Esc stops the run with nothing written.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

// The number after "Commands scanned: " on the screen; -1 when not shown.
long commandsShown(const std::string& screen) {
  static const std::regex kCounter("Commands scanned: (-?[0-9]+)");
  std::smatch m;
  return std::regex_search(screen, m, kCounter) ? std::stol(m[1]) : -1;
}

// A plot of pen-up moves, `megabytes` long: quick to write, slow enough to
// translate that the run lasts long after the test has seen it count.
bool writeLongPlot(const std::string& path, int megabytes) {
  std::string block = "PA";
  for (int i = 0; i < 1000; ++i)
    block += std::to_string(i * 7 % 10000) + "," + std::to_string(i * 13 % 7500) + ",";
  block.back() = ';';
  block += "\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fputs("IN;SP1;PU;", f);
  bool ok = true;
  for (long written = 0; ok && written < megabytes * 1000000L;
       written += static_cast<long>(block.size()))
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  return std::fclose(f) == 0 && ok;
}

TEST(ProgressRun, CountersMoveDuringALongRunAndEscStopsIt) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  ASSERT_TRUE(writeLongPlot(dir.file("long.plt"), 200));
  const std::string script = dir.file("run.sh");
  writeWholeFile(script, "cd " + shellQuote(dir.path) + "\nTERM=xterm-256color " +
                             shellQuote(KESTROVA_EXE) +
                             " -q -D long\necho \"EXIT=$?\"\nexec sleep 600\n");
  TmuxSession session(dir.path);
  ASSERT_TRUE(session.start("sh " + shellQuote(script)));

  long first = -1, later = -1;
  ASSERT_TRUE(session.waitFor("Commands scanned: ", 20000)) << session.pane();
  for (int tries = 0; tries < 500 && later <= first; ++tries) {
    const long now = commandsShown(session.pane());
    if (now > 0 && first <= 0) first = now;
    if (first > 0 && now > first) later = now;
  }
  EXPECT_GT(first, 0) << session.pane();
  EXPECT_GT(later, first) << session.pane();

  session.sendKeys("Escape");
  ASSERT_TRUE(session.waitFor("EXIT=", 20000)) << session.pane();
  EXPECT_NE(session.pane().find("EXIT=1"), std::string::npos) << session.pane();
  // Nothing written: no DXF, no temporary file beside it.
  EXPECT_FALSE(test::fileExists(dir.file("long.dxf")));
  for (const std::string& name : test::filesIn(dir.path))
    EXPECT_TRUE(name == "long.plt" || name == "run.sh" || name.find("tmux") == 0) << name;
}

}  // namespace
}  // namespace kestrova::e2e
