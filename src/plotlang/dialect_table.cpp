#include "plotlang/dialect_table.h"

#include <cstdlib>

#include "core/settings_record.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

// Slot 0 holds the command terminator and slot 1 the parameter separator. Some
// dialects put one mnemonic in several slots; the slot tested first decides.
constexpr char kDialectTable[kDialectCount][kSlotCount][3] = {
    // HPGL
    {
        {";"},  {","},  {"SC"},    {"PU"}, {"PD"}, {"SP"}, {"PA"}, {"LT"},  // 0-7
        {"O"},  {""},   {"\x1b."}, {"CI"}, {"LB"}, {"DT"}, {"VS"}, {"SI"},  // 8-15
        {"IW"}, {"IP"}, {"RO"},    {"AP"}, {"AS"}, {"EC"}, {"PG"}, {"NR"},  // 16-23
        {"DF"}, {"DI"}, {"AF"},    {"AH"}, {"BF"}, {"BL"}, {"CA"}, {"CC"},  // 24-31
        {"CM"}, {"CP"}, {"CS"},    {"CT"}, {"CV"}, {"DC"}, {"DL"}, {"DP"},  // 32-39
        {"DR"}, {"DS"}, {"DV"},    {"ES"}, {"FR"}, {"FS"}, {"FT"}, {"GC"},  // 40-47
        {"GM"}, {"GP"}, {"IC"},    {"IM"}, {"IV"}, {"KY"}, {"LO"}, {"PB"},  // 48-55
        {"PS"}, {"PT"}, {"RA"},    {"RP"}, {"RR"}, {"SA"}, {"SG"}, {"SL"},  // 56-63
        {"SM"}, {"SR"}, {"SS"},    {"TL"}, {"UC"}, {"UF"}, {"VA"}, {"VN"},  // 64-71
        {"WD"}, {"WG"}, {"XT"},    {"YT"}, {"AA"}, {"AR"}, {"EA"}, {"EP"},  // 72-79
        {"ER"}, {"EW"}, {"FP"},    {"PC"}, {"PM"}, {"PR"}, {""},   {""},    // 80-87
        {"PR"}, {"PA"}, {""},      {"PE"}, {"NP"}, {"SV"}, {""},   {""},    // 88-95
        {""},   {"AC"}, {"AD"},    {"AT"}, {"CF"}, {"IR"}, {"LA"}, {"PW"},  // 96-103
        {"RF"}, {"RT"}, {"SD"},    {"TD"}, {"UL"}, {"WU"}, {"CR"}, {"IN"},  // 104-111
    },
    // DM/PL
    {
        {" "},  {" "},  {"W"},  {"U"},  {"D"},  {"P"},  {""},   {"L"},   // 0-7
        {"E"},  {"@"},  {""},   {"CC"}, {"S"},  {"ET"}, {"V"},  {""},    // 8-15
        {""},   {""},   {"EF"}, {""},   {""},   {""},   {""},   {""},    // 16-23
        {""},   {""},   {"F"},  {"F"},  {""},   {""},   {""},   {""},    // 24-31
        {""},   {""},   {"S"},  {""},   {""},   {""},   {""},   {"ED"},  // 32-39
        {""},   {""},   {""},   {""},   {""},   {""},   {""},   {""},    // 40-47
        {""},   {""},   {""},   {""},   {""},   {""},   {""},   {""},    // 48-55
        {""},   {""},   {""},   {""},   {""},   {""},   {""},   {""},    // 56-63
        {"M"},  {""},   {"S"},  {""},   {""},   {""},   {""},   {""},    // 64-71
        {""},   {"CA"}, {""},   {""},   {"CA"}, {"CA"}, {"CF"}, {"CF"},  // 72-79
        {"CF"}, {"CM"}, {"CF"}, {""},   {""},   {""},   {"H"},  {"EC"},  // 80-87
        {"R"},  {"A"},  {"O"},  {""},   {"EH"}, {"EF"}, {"Z"},  {""},    // 88-95
        {""},   {""},   {""},   {""},   {""},   {""},   {""},   {""},    // 96-103
        {""},   {""},   {""},   {""},   {""},   {""},   {""},   {":"},   // 104-111
    },
    // SPGL
    {
        {";"},  {","},  {"SC"},    {"PU"}, {"PD"}, {"SP"}, {"DA"}, {"LT"},  // 0-7
        {"O"},  {""},   {"\x1b."}, {"CI"}, {"TX"}, {"TD"}, {"VS"}, {"CS"},  // 8-15
        {"IW"}, {"IP"}, {"RO"},    {""},   {""},   {""},   {""},   {""},    // 16-23
        {"RE"}, {"RC"}, {""},      {""},   {""},   {""},   {"SA"}, {""},    // 24-31
        {""},   {""},   {"DS"},    {""},   {""},   {"DC"}, {""},   {"DP"},  // 32-39
        {"RC"}, {"DS"}, {""},      {""},   {""},   {""},   {"FT"}, {""},    // 40-47
        {""},   {""},   {""},      {"IM"}, {""},   {""},   {""},   {""},    // 48-55
        {""},   {"TP"}, {"EA"},    {""},   {"ER"}, {"SA"}, {""},   {"SL"},  // 56-63
        {"SM"}, {"SR"}, {"CS"},    {""},   {"UC"}, {""},   {""},   {""},    // 64-71
        {""},   {"WG"}, {""},      {""},   {"AA"}, {"AR"}, {"EA"}, {""},    // 72-79
        {"ER"}, {"EW"}, {""},      {""},   {""},   {"DR"}, {"HO"}, {""},    // 80-87
        {""},   {""},   {""},      {""},   {""},   {""},   {"RE"}, {"MR"},  // 88-95
        {"MA"}, {""},   {""},      {""},   {""},   {""},   {""},   {""},    // 96-103
        {""},   {""},   {""},      {""},   {""},   {""},   {""},   {"RE"},  // 104-111
    },
};

static_assert(sizeof(kDialectTable) == 1008, "three tables of 336 bytes");

// The pair reader takes the separator for the end of a number without asking
// whether it could continue the number: no separator may.
constexpr bool separatorsEndNumbers() {
  for (const auto& table : kDialectTable) {
    const char c = table[kSlotSeparator][0];
    if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '\r' || c == '\n')
      return false;
  }
  return true;
}
static_assert(separatorsEndNumbers(), "a separator that continues a number");

namespace {

// Both sides are three bytes with NUL padding, so equal bytes mean equal strings.
inline bool sameBytes(const char* entry, const Mnemonic& m) {
  return entry[0] == m.text[0] && entry[1] == m.text[1] && entry[2] == m.text[2];
}

// The slots 2..111 of each dialect chained by their first character, lowest
// first, so that a lookup compares only the few entries that can match.
struct SlotIndex {
  uint8_t first[kDialectCount][256] = {};        // lowest slot with that first byte; 0 = none
  uint8_t next[kDialectCount][kSlotCount] = {};  // next slot with the same first byte; 0 = none
  constexpr SlotIndex() {
    for (int d = 0; d < kDialectCount; ++d) {
      uint8_t last[256] = {};
      for (int slot = 2; slot < kSlotCount; ++slot) {
        auto c = static_cast<unsigned char>(kDialectTable[d][slot][0]);
        if (c == 0) continue;
        if (first[d][c] == 0) {
          first[d][c] = static_cast<uint8_t>(slot);
        } else {
          next[d][last[c]] = static_cast<uint8_t>(slot);
        }
        last[c] = static_cast<uint8_t>(slot);
      }
    }
  }
};
constexpr SlotIndex kSlotIndex;

constexpr LetterSlots letterSlots() {
  LetterSlots table{};
  for (auto& dialect : table.of)
    for (int8_t& slot : dialect) slot = -1;
  // From the highest slot down, so that the lowest slot holding a mnemonic
  // is the one left standing.
  for (int d = 0; d < kDialectCount; ++d)
    for (int slot = kSlotCount - 1; slot >= 2; --slot) {
      const char* entry = kDialectTable[d][slot];
      const bool letters = entry[0] >= 'A' && entry[0] <= 'Z' &&
                           (entry[1] == '\0' || (entry[1] >= 'A' && entry[1] <= 'Z'));
      if (letters)
        table.of[d][27 * (entry[0] - 'A') + (entry[1] == '\0' ? 26 : entry[1] - 'A')] =
            static_cast<int8_t>(slot);
    }
  return table;
}

constexpr SlotWords slotWords() {
  SlotWords words{};
  for (int d = 0; d < kDialectCount; ++d)
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const char* entry = kDialectTable[d][slot];
      words.of[d][slot] = entry[0] == '\0'
                              ? ~uint32_t{0}
                              : static_cast<uint32_t>(static_cast<uint8_t>(entry[0])) |
                                    static_cast<uint32_t>(static_cast<uint8_t>(entry[1])) << 8 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(entry[2])) << 16;
    }
  return words;
}

}  // namespace

constexpr SlotWords kSlotWords = slotWords();

// findSlot's answers for the letter mnemonics, worked out once (as the chain
// would give them).
constexpr LetterSlots kLetterSlots = letterSlots();

Dialect selectDialect(const PlotterDefinition& plotter) {
  const char* letter = plotter.interfaceLetter;
  // The field is two bytes; it may lack its NUL in a damaged record.
  if (letter[0] == 'H' && letter[1] == '\0') return kHpgl;
  if (letter[0] == 'S' && letter[1] == '\0') return kSpgl;
  return kDmpl;
}

const char* slotEntry(Dialect dialect, int slot) {
  if (slot < 0 || slot >= kSlotCount) return "";
  return kDialectTable[validDialect(dialect)][slot];
}

int findSlotByChain(const Mnemonic& mnemonic, Dialect dialect) {
  if (mnemonic.text[0] == '\0') return -1;
  const Dialect d = validDialect(dialect);
  const auto first = static_cast<unsigned char>(mnemonic.text[0]);
  for (int slot = kSlotIndex.first[d][first]; slot != 0; slot = kSlotIndex.next[d][slot])
    if (sameBytes(kDialectTable[d][slot], mnemonic)) return slot;
  return -1;
}

uint8_t defaultLabelTerminator(Dialect dialect) {
  switch (validDialect(dialect)) {
    case kHpgl:
      return 3;  // ETX
    case kDmpl:
      return '_';
    case kSpgl:
      return ';';
  }
  return 3;
}

int16_t unitsPerCentimetre(Dialect dialect) {
  return validDialect(dialect) == kSpgl ? 98 : 400;
}

namespace {
// Starts from the environment: KESTROVA_STRICT set to anything but "" or "0".
bool strictFromEnvironment() {
  const char* v = std::getenv("KESTROVA_STRICT");
  return v != nullptr && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0');
}
bool gStrictVocabulary = strictFromEnvironment();

constexpr char kExtended[kExtendedSlotEnd - kSlotCount][3] = {
    {"BZ"}, {"BR"},                                          // 112-113, drawn
    {"BP"}, {"CO"}, {"MC"}, {"QL"}, {"PP"}, {"SB"}, {"TR"},  // 114-120
    {"FI"}, {"FN"}, {"LM"}, {"MG"}, {"MT"}, {"ST"}, {""},    // 121-127
};
}  // namespace

int findExtendedSlot(const Mnemonic& mnemonic, Dialect dialect) {
  if (dialect != kHpgl || gStrictVocabulary) return -1;
  for (int slot = kSlotCount; slot < kExtendedSlotEnd; ++slot) {
    const char* e = kExtended[slot - kSlotCount];
    if (e[0] != 0 && mnemonic.text[0] == e[0] && mnemonic.text[1] == e[1] && mnemonic.text[2] == 0)
      return slot;
  }
  return -1;
}

bool takesParameterLetters(int slot) {
  const char* e = extendedSlotEntry(slot);
  return e[0] == 'B' && e[1] == 'P';
}

const char* extendedSlotEntry(int slot) {
  return slot >= kSlotCount && slot < kExtendedSlotEnd ? kExtended[slot - kSlotCount] : "";
}

const char* anySlotEntry(Dialect dialect, int slot) {
  return slot >= kSlotCount ? extendedSlotEntry(slot) : slotEntry(dialect, slot);
}

bool takesQuotedText(int slot) {
  const char* e = extendedSlotEntry(slot);
  return (e[0] == 'C' && e[1] == 'O') || (e[0] == 'M' && e[1] == 'G') ||
         (e[0] == 'B' && e[1] == 'P');
}

bool strictVocabulary() {
  return gStrictVocabulary;
}
void setStrictVocabulary(bool strict) {
  gStrictVocabulary = strict;
}

}  // namespace kestrova
