#include "core/settings_record.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestrova {
namespace {

using test::readFileBytes;
using test::settingsMarker;
using test::settingsMarkerOffsets;

template <typename T>
T readAt(const std::vector<uint8_t>& b, size_t off) {
  T v;
  std::memcpy(&v, &b[off], sizeof v);
  return v;
}

TEST(SettingsRecord, ExecutableHoldsTheMarkerExactlyOnce) {
  std::vector<uint8_t> exe = readFileBytes(KESTROVA_EXE);
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(settingsMarkerOffsets(exe).size(), 1u);
}

// Decodes the record byte by byte from the built program and checks the
// defaults against the table, independently of the struct declaration.
TEST(SettingsRecord, DefaultsDecodedFromTheExecutable) {
  std::vector<uint8_t> exe = readFileBytes(KESTROVA_EXE);
  auto at = settingsMarkerOffsets(exe);
  ASSERT_EQ(at.size(), 1u);
  size_t r = at[0];
  ASSERT_LE(r + 773, exe.size());
  auto text = [&](size_t off) { return std::string(reinterpret_cast<const char*>(&exe[r + off])); };
  auto i16 = [&](size_t off) { return readAt<int16_t>(exe, r + off); };
  auto i32 = [&](size_t off) { return readAt<int32_t>(exe, r + off); };
  auto f64 = [&](size_t off) { return readAt<double>(exe, r + off); };

  EXPECT_EQ(exe[r + 7], 0);
  EXPECT_EQ(i32(8), 0);
  EXPECT_EQ(text(12), ".PLT");
  EXPECT_EQ(i16(18), 0);
  EXPECT_EQ(i16(20), 0);
  EXPECT_EQ(i16(22), 0);
  EXPECT_EQ(f64(24), 1.0);
  EXPECT_EQ(i16(32), 1);
  EXPECT_EQ(i32(34), 9600);
  EXPECT_EQ(i16(38), 7);
  EXPECT_EQ(i16(40), 3);
  EXPECT_EQ(i16(42), 1);
  EXPECT_EQ(f64(44), 1.0);
  const uint8_t flags[6] = {0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(exe[r + 52 + i], flags[i]) << "flag at " << 52 + i;
  EXPECT_EQ(text(58), "");
  EXPECT_EQ(text(138), "");
  const int16_t words[] = {10, 17, 19, 1, 3, 5, 11, 4, 0, 3, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (size_t i = 0; i < std::size(words); ++i)
    EXPECT_EQ(i16(218 + 2 * i), words[i]) << "int16 at " << 218 + 2 * i;
  EXPECT_EQ(readAt<float>(exe, r + 260), 0.001f);

  EXPECT_EQ(text(264), "HP7475");
  EXPECT_EQ(text(284), "H");
  EXPECT_EQ(text(286), "A");
  EXPECT_EQ(i16(291), 0);
  const int32_t corners[] = {0, 0, 10720, 8168, 250, 596, 10250, 7796, 0};
  for (size_t i = 0; i < std::size(corners); ++i)
    EXPECT_EQ(i32(293 + 4 * i), corners[i]) << "int32 at " << 293 + 4 * i;

  const size_t p = 329;
  EXPECT_EQ(text(p), "Epson FX-85             ");
  EXPECT_EQ(exe[r + p + 24], 0);
  EXPECT_EQ(exe[r + p + 56], 'V');
  EXPECT_EQ(exe[r + p + 57], 8);
  EXPECT_EQ(exe[r + p + 58], 8);
  EXPECT_EQ(exe[r + p + 59], 8);
  EXPECT_EQ(i16(p + 60), 120);
  EXPECT_EQ(i16(p + 62), 72);
  EXPECT_EQ(i16(p + 64), 0);
  EXPECT_EQ(i16(p + 66), 0);
  // Control sequences by slot, each ended by 255.
  const std::vector<std::vector<uint8_t>> slots = {{27, 64},
                                                   {},
                                                   {27, '3', 24},
                                                   {27, '2'},
                                                   {27, 'L', '<', 'C', 'L', '>'},
                                                   {13, 10},
                                                   {12},
                                                   {},
                                                   {27, 64},
                                                   {},
                                                   {}};
  for (size_t s = 0; s < slots.size(); ++s) {
    size_t start = r + p + 92 + static_cast<size_t>(i16(p + 70 + 2 * s));
    std::vector<uint8_t> got;
    while (exe[start] != 255) got.push_back(exe[start++]);
    EXPECT_EQ(got, slots[s]) << "control sequence slot " << s;
  }
}

TEST(SettingsRecord, InMemoryRecordIsTheBuiltInImage) {
  SettingsRecord d = builtInDefaults();
  EXPECT_EQ(std::memcmp(&d, &settings, sizeof d), 0);
  EXPECT_EQ(selectedPlot, "<None>");
}

TEST(SettingsRecordPenTravel, KeptInTheLinkFieldAcrossAPlotterChange) {
  const SettingsRecord saved = settings;
  settings = builtInDefaults();
  EXPECT_EQ(penTravelSetting(), kPenTravelAsGiven);
  setPenTravelSetting(kPenTravelOneWay);
  EXPECT_EQ(penTravelSetting(), kPenTravelOneWay);
  PlotterDefinition other = settings.plotter;
  std::snprintf(other.model, sizeof other.model, "%s", "HP7550A");
  other.link = 0xFFFFFFFFu;  // whatever an emulation list left in it
  selectPlotterKeepingSettings(other);
  EXPECT_EQ(std::string(settings.plotter.model), "HP7550A");
  EXPECT_EQ(penTravelSetting(), kPenTravelOneWay);
  EXPECT_EQ(+settings.plotter.link, static_cast<uint32_t>(kPenTravelOneWay));
  settings.plotter.link = 3;  // a value no menu writes reads as "No"
  EXPECT_EQ(penTravelSetting(), kPenTravelAsGiven);
  settings = saved;
}

}  // namespace
}  // namespace kestrova
