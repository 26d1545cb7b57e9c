// "make run" as a newcomer meets it: scripts/run-samples translates the
// sample plots and lists the DXF files with their entity counts.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

// Regression: the listing piped the DXF checker into `head -n 1`; a checker
// without output buffering (PYTHONUNBUFFERED=1, common in containers) died of
// the closed pipe and the script failed most of the time on one core, which is
// where the run is held here.
TEST(RunSamples, SucceedsWithUnbufferedPython) {
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed";
  TempDir build;
  runShell("cp " + shellQuote(KESTROVA_EXE) + " " + shellQuote(build.path + "/kestrova") + " && cp " +
           shellQuote(KESTROVA_BIN_DIR) + "/KESTRV.* " + shellQuote(build.path));
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE(attempt);
    int status = -1;
    const std::string out =
        runShell("cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//'); PYTHONUNBUFFERED=1 "
                 "taskset -c \"$cpu\" " +
                     std::string(KESTROVA_SOURCE_DIR) + "/scripts/run-samples " +
                     shellQuote(build.path) + " </dev/null 2>&1",
                 &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("samples/house.dxf: "), std::string::npos) << out;
    EXPECT_NE(out.find("samples/rosette_pe.dxf: "), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kestrova::e2e
