// The dialect tables: dialect selection, slot lookup and the per-dialect constants.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/settings_record.h"
#include "plotlang/dialect_table.h"
#include "plotlang/plot_reader.h"

namespace kestrova {
namespace {

Mnemonic mnemonic(const std::string& text) {
  Mnemonic m;
  std::memcpy(m.text, text.data(), std::min<std::size_t>(text.size(), 2));
  return m;
}

TEST(SelectDialect, ByExactInterfaceLetter) {
  struct Case {
    const char letter[2];
    Dialect dialect;
  } cases[] = {{"H", kHpgl}, {"S", kSpgl}, {"D", kDmpl},       {"h", kDmpl},
               {"s", kDmpl}, {"", kDmpl},  {{'H', 'X'}, kDmpl}};
  for (const auto& c : cases) {
    PlotterDefinition p{};
    std::memcpy(p.interfaceLetter, c.letter, 2);
    EXPECT_EQ(selectDialect(p), c.dialect) << "letter \"" << std::string(c.letter, 2) << "\"";
  }
}

TEST(DialectTable, StoredLayoutAndConstants) {
  const char* bytes = &kDialectTable[0][0][0];
  EXPECT_EQ(sizeof kDialectTable, 1008u);
  // Slot s of dialect d stands at 336 d + 3 s.
  EXPECT_EQ(std::string(bytes + 336 * 1 + 3 * 3), "U");
  EXPECT_EQ(std::string(bytes + 336 * 2 + 3 * 12), "TX");
  EXPECT_EQ(std::string(bytes + 336 * 0 + 3 * 10), "\x1b.");
  struct Case {
    Dialect d;
    uint8_t terminator, separator, label;
    int16_t units;
  } cases[] = {{kHpgl, ';', ',', 3, 400}, {kDmpl, ' ', ' ', '_', 400}, {kSpgl, ';', ',', ';', 98}};
  for (const auto& c : cases) {
    EXPECT_EQ(commandTerminator(c.d), c.terminator) << "dialect " << int(c.d);
    EXPECT_EQ(parameterSeparator(c.d), c.separator) << "dialect " << int(c.d);
    EXPECT_EQ(defaultLabelTerminator(c.d), c.label) << "dialect " << int(c.d);
    EXPECT_EQ(unitsPerCentimetre(c.d), c.units) << "dialect " << int(c.d);
  }
}

// The three vocabularies slot by slot, as the plotter languages define them
// (an empty field is a slot the dialect has no command for), so that no edit
// of the stored tables can move, drop or misspell a command unnoticed.
TEST(DialectTable, EverySlotOfTheThreeDialects) {
  const char* const listings[kDialectCount] = {
      // HPGL
      ";|,|SC|PU|PD|SP|PA|LT|O||\x1b.|CI|LB|DT|VS|SI|"    // 0-15
      "IW|IP|RO|AP|AS|EC|PG|NR|DF|DI|AF|AH|BF|BL|CA|CC|"  // 16-31
      "CM|CP|CS|CT|CV|DC|DL|DP|DR|DS|DV|ES|FR|FS|FT|GC|"  // 32-47
      "GM|GP|IC|IM|IV|KY|LO|PB|PS|PT|RA|RP|RR|SA|SG|SL|"  // 48-63
      "SM|SR|SS|TL|UC|UF|VA|VN|WD|WG|XT|YT|AA|AR|EA|EP|"  // 64-79
      "ER|EW|FP|PC|PM|PR|||PR|PA||PE|NP|SV|||"            // 80-95
      "|AC|AD|AT|CF|IR|LA|PW|RF|RT|SD|TD|UL|WU|CR|IN",    // 96-111
      // DM/PL
      " | |W|U|D|P||L|E|@||CC|S|ET|V||"    // 0-15
      "||EF||||||||F|F|||||"               // 16-31
      "||S|||||ED|||||||||"                // 32-47
      "||||||||||||||||"                   // 48-63
      "M||S|||||||CA|||CA|CA|CF|CF|"       // 64-79
      "CF|CM|CF||||H|EC|R|A|O||EH|EF|Z||"  // 80-95
      "|||||||||||||||:",                  // 96-111
      // SPGL
      ";|,|SC|PU|PD|SP|DA|LT|O||\x1b.|CI|TX|TD|VS|CS|"  // 0-15
      "IW|IP|RO||||||RE|RC|||||SA||"                    // 16-31
      "||DS|||DC||DP|RC|DS|||||FT||"                    // 32-47
      "|||IM||||||TP|EA||ER|SA||SL|"                    // 48-63
      "SM|SR|CS||UC|||||WG|||AA|AR|EA||"                // 64-79
      "ER|EW||||DR|HO||||||||RE|MR|"                    // 80-95
      "MA|||||||||||||||RE",                            // 96-111
  };
  for (int d = 0; d < kDialectCount; ++d) {
    std::string listing = listings[d];
    int slot = 0;
    for (std::size_t from = 0;; ++slot) {
      const std::size_t bar = listing.find('|', from);
      const std::string entry = listing.substr(from, bar - from);
      ASSERT_LT(slot, kSlotCount) << "dialect " << d;
      EXPECT_EQ(std::string(slotEntry(Dialect(d), slot)), entry)
          << "dialect " << d << " slot " << slot;
      // The stored three bytes are the entry and NUL padding.
      const char* stored = &kDialectTable[d][slot][0];
      EXPECT_EQ(std::string(stored, 3), entry + std::string(3 - entry.size(), '\0'))
          << "dialect " << d << " slot " << slot;
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    EXPECT_EQ(slot, kSlotCount - 1) << "dialect " << d;
  }
}

TEST(FindSlot, LowestMatchingSlotDecides) {
  struct Case {
    Dialect d;
    std::string m;
    int slot;
  } cases[] = {
      {kHpgl, "PU", 3},    {kDmpl, "U", 3},      {kSpgl, "PU", 3},     {kHpgl, "PA", 6},
      {kHpgl, "PR", 85},   {kSpgl, "CS", 15},    {kDmpl, "S", 12},     {kDmpl, "CA", 73},
      {kSpgl, "RE", 24},   {kHpgl, "PE", 91},    {kSpgl, "PE", -1},    {kDmpl, "@", 9},
      {kDmpl, ":", 111},   {kHpgl, "\x1b.", 10}, {kSpgl, "\x1b.", 10}, {kDmpl, "\x1b", -1},
      {kHpgl, "ZZ", -1},   {kHpgl, "OI", -1},    {kHpgl, "O", 8},      {kDmpl, "ET", 13},
      {kDmpl, "EC", 87},   {kDmpl, "ED", 39},    {kHpgl, "P,", -1},    {kHpgl, "\xff\xff", -1},
      {kDmpl, "\xff", -1}, {kHpgl, "", -1},      {kDmpl, "", -1},      {kSpgl, "", -1},
      {kHpgl, ";", -1},    {kHpgl, ",", -1},     {kDmpl, " ", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findSlot(mnemonic(c.m), c.d), c.slot)
        << "dialect " << int(c.d) << " mnemonic \"" << c.m << "\"";
}

// findSlot against a plain scan of the table, for every two-byte mnemonic.
TEST(FindSlot, AgreesWithAScanOfTheTable) {
  for (int d = 0; d < kDialectCount; ++d)
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        Mnemonic m;
        m.text[0] = static_cast<char>(a);
        m.text[1] = a == 0 ? 0 : static_cast<char>(b);
        int scan = -1;
        for (int s = 2; s < kSlotCount && scan < 0; ++s)
          if (matches(m, Dialect(d), s)) scan = s;
        ASSERT_EQ(findSlot(m, Dialect(d)), scan) << "dialect " << d << " bytes " << a << "," << b;
      }
}

// The mnemonics that stand in several slots, each with the slots holding it.
TEST(DialectTable, SharedMnemonicsStandInExactlyTheirSlots) {
  struct Case {
    Dialect d;
    std::string m;
    std::set<int> slots;
  } cases[] = {
      {kHpgl, "PA", {6, 89}},      {kHpgl, "PR", {85, 88}},         {kDmpl, "S", {12, 34, 66}},
      {kDmpl, "CA", {73, 76, 77}}, {kDmpl, "CF", {78, 79, 80, 82}}, {kDmpl, "F", {26, 27}},
      {kDmpl, "EF", {18, 93}},     {kSpgl, "CS", {15, 66}},         {kSpgl, "DS", {34, 41}},
      {kSpgl, "SA", {30, 61}},     {kSpgl, "RC", {25, 40}},         {kSpgl, "RE", {24, 94, 111}},
  };
  for (const auto& c : cases) {
    std::set<int> got;
    for (int s = 2; s < kSlotCount; ++s)
      if (matches(mnemonic(c.m), c.d, s)) got.insert(s);
    EXPECT_EQ(got, c.slots) << "dialect " << int(c.d) << " mnemonic " << c.m;
  }
}

TEST(Matches, EmptyEntriesMatchNothing) {
  const int emptyInSome[] = {6, 9, 85, 88, 95, 96};
  for (int d = 0; d < kDialectCount; ++d)
    for (int s : emptyInSome) {
      bool empty = slotEntry(Dialect(d), s)[0] == '\0';
      EXPECT_EQ(matches(Mnemonic{}, Dialect(d), s), false) << "dialect " << d << " slot " << s;
      if (empty) {
        EXPECT_FALSE(matches(mnemonic("\xff"), Dialect(d), s)) << "dialect " << d << " slot " << s;
      }
    }
  EXPECT_STREQ(slotEntry(kHpgl, -1), "");
  EXPECT_STREQ(slotEntry(kHpgl, 112), "");
  EXPECT_FALSE(matches(mnemonic("PU"), kHpgl, 200));
}

}  // namespace
}  // namespace kestrova
