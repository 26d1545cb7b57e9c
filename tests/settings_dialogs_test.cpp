#include "settings/settings_dialogs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace kestrova {
namespace {

TEST(SettingsDialogsTest, TypedDecimalNumbers) {
  struct Case {
    const char* typed;
    double read;
  };
  const Case cases[] = {
      {"1.5", 1.5},       {"  -2.5e2x", -250.0}, {".5", 0.5},   {"5.", 5.0},
      {"+3", 3.0},        {"2e", 2.0},           {"2e+", 2.0},  {"1E3", 1000.0},
      {"0.001000", 0.001}, {"abc", 0.0},          {"", 0.0},     {"-", 0.0},
      {".", 0.0},         {"nan", 0.0},          {"inf", 0.0},  {"0x10", 0.0},
      {"- 5", 0.0},       {"12,5", 12.0},
  };
  for (const Case& c : cases) EXPECT_EQ(readDecimal(c.typed), c.read) << c.typed;
  EXPECT_TRUE(std::isinf(readDecimal("1e999")));
}

TEST(SettingsDialogsTest, TypedWholeNumbers) {
  struct Case {
    const char* typed;
    long long read;
  };
  const Case cases[] = {
      {"45", 45},  {" 12ab", 12}, {"-7", -7},   {"+8", 8},     {"abc", 0},
      {"", 0},     {"4.9", 4},    {"0x1F", 0},  {"99999999999999999999999", LLONG_MAX},
      {"-99999999999999999999999", LLONG_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(readInteger(c.typed), c.read) << c.typed;
}

TEST(SettingsDialogsTest, BlanksTrimmed) {
  EXPECT_EQ(trimBlanks("  a b  "), "a b");
  EXPECT_EQ(trimBlanks("   "), "");
  EXPECT_EQ(trimBlanks("x"), "x");
}

}  // namespace
}  // namespace kestrova
