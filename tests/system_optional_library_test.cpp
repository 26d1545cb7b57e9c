#include "platform/system/optional_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kestrova {
namespace {

// A library that is missing, or that lacks one of the functions, is not
// taken at all: every slot null, as if the program had been built without it.
TEST(OptionalLibrary, AllOrNothing) {
  const char* const names[] = {"zlibVersion", "crc32"};
  void* slots[2] = {&slots, &slots};
  EXPECT_FALSE(loadOptionalLibrary("libkestrova-no-such-library.so.0", names, slots, 2));
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_TRUE(loadOptionalLibrary("libz.so.1", names, slots, 2));
  EXPECT_NE(slots[0], nullptr);
  EXPECT_NE(slots[1], nullptr);
  const char* const withMissing[] = {"zlibVersion", "kestrovaNoSuchFunction"};
  EXPECT_FALSE(loadOptionalLibrary("libz.so.1", withMissing, slots, 2));
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], nullptr);
}

// The program starts without the window's, the terminal pictures', the
// spooler's and the PNG writer's libraries, and with the C++ runtime linked
// in: none of them is among what the loader must load.
TEST(OptionalLibrary, TheProgramDoesNotNeedThemToStart) {
  FILE* p = popen(("readelf -d '" + std::string(KESTROVA_EXE) + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string needed;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr)
    if (std::string(line).find("(NEEDED)") != std::string::npos) needed += line;
  pclose(p);
  if (needed.empty()) GTEST_SKIP() << "readelf is not installed";
  EXPECT_NE(needed.find("libc.so"), std::string::npos) << needed;
  for (const char* optional : {"SDL2", "chafa", "glib", "cups", "png"})
    EXPECT_EQ(needed.find(optional), std::string::npos) << optional << " in\n" << needed;
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer builds keep the shared runtime
  EXPECT_EQ(needed.find("stdc++"), std::string::npos) << needed;
#endif
}

}  // namespace
}  // namespace kestrova
