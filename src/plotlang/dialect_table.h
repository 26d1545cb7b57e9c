// The dialect tables: the command vocabulary of HPGL, DM/PL and SPGL in 112
// fixed command slots, so that one handler serves a role (pen up, label, ...)
// in all three languages, and the per-dialect constants the reset applies.
#pragma once

#include <cstdint>

namespace kestrova {

struct PlotterDefinition;
// A command mnemonic: one or two characters, upper case, NUL-terminated; the
// unused bytes are always NUL. A first byte of 0xFF stands for the end of the file.
struct Mnemonic {
  char text[3] = {0, 0, 0};
};

enum Dialect : uint8_t { kHpgl = 0, kDmpl = 1, kSpgl = 2 };
constexpr int kDialectCount = 3;
constexpr int kSlotCount = 112;

// Slots with a role of their own (the interpreters test them by number).
enum CommandSlot : int {
  kSlotTerminator = 0,  // first character: the command terminator (not a command)
  kSlotSeparator = 1,   // first character: the parameter separator (not a command)
  kSlotUserScaling = 2,
  kSlotPenUp = 3,
  kSlotPenDown = 4,
  kSlotSelectPen = 5,
  kSlotAbsolutePenDown = 6,  // PA in HPGL, DA in SPGL
  kSlotLineType = 7,
  kSlotOutputGroup = 8,  // matched by its first letter only
  kSlotEndOfPlot = 9,
  kSlotEscape = 10,  // matched by its first character (ESC) only
  kSlotCircle = 11,
  kSlotLabel = 12,
  kSlotLabelTerminator = 13,
  kSlotVelocity = 14,
  kSlotAbsoluteCharSize = 15,
  kSlotScalingPoints = 17,
  kSlotLabelDirection = 25,
  kSlotLabelOrigin = 54,
  kSlotRelativeCharSize = 65,
  kSlotTickLength = 67,
  kSlotXTick = 74,
  kSlotYTick = 75,
  kSlotArc = 76,
  kSlotRelativePenDown = 85,  // PR in HPGL, DR in SPGL
  kSlotHome = 86,
  kSlotOneCharacter = 87,
  kSlotRelative = 88,
  kSlotAbsolute = 89,
  kSlotPolylineEncoded = 91,
  kSlotRelativePenUp = 95,
  kSlotAbsolutePenUp = 96,
  kSlotPenWidth = 103,
  // Slots that the extended reading acts on (generic with the strict vocabulary).
  kSlotBufferLabel = 29,        // BL: label text to the label terminator
  kSlotSymbolMode = 64,         // SM: one character
  kSlotInputWindow = 16,        // IW
  kSlotRotate = 18,             // RO
  kSlotCharacterPlot = 33,      // CP
  kSlotChordTolerance = 35,     // CT
  kSlotFillType = 46,           // FT
  kSlotFillRectangle = 58,      // RA; EA in SPGL
  kSlotFillRelRectangle = 60,   // RR; ER in SPGL
  kSlotFillWedge = 73,          // WG
  kSlotRelativeArc = 77,        // AR
  kSlotEdgeRectangle = 78,      // EA
  kSlotEdgePolygon = 79,        // EP
  kSlotEdgeRelRectangle = 80,   // ER
  kSlotEdgeWedge = 81,          // EW
  kSlotFillPolygon = 82,        // FP
  kSlotPolygonMode = 84,        // PM
  kSlotThreePointArc = 99,      // AT
  kSlotRelThreePointArc = 105,  // RT
  kSlotWidthUnit = 109,         // WU
  kSlotInitialise = 111,        // IN
  kSlotRelativeDirection = 40,  // DR (HPGL)
  kSlotTextPath = 42,           // DV (HPGL)
  kSlotExtraSpace = 43,         // ES (HPGL)
  kSlotSlant = 63,              // SL (HPGL, SPGL)
  kSlotDefaults = 24,           // DF (HPGL)
};

// The three tables as they are stored: 112 slots of three bytes per dialect,
// HPGL, DM/PL, SPGL one after the other (1008 bytes).
extern const char kDialectTable[kDialectCount][kSlotCount][3];

// DM/PL unless the interface letter is exactly "H" (HPGL) or "S" (SPGL).
Dialect selectDialect(const PlotterDefinition& plotter);

// The slot's entry: at most two characters, empty when the dialect has none.
// Slots outside 0..111 read as empty.
const char* slotEntry(Dialect dialect, int slot);

// A dialect number out of range (only a damaged state holds one) reads as DM/PL,
// the dialect selectDialect falls back to.
inline Dialect validDialect(Dialect dialect) {
  return dialect < kDialectCount ? dialect : kDmpl;
}

inline uint8_t commandTerminator(Dialect dialect) {
  return static_cast<uint8_t>(kDialectTable[validDialect(dialect)][kSlotTerminator][0]);
}
inline uint8_t parameterSeparator(Dialect dialect) {
  return static_cast<uint8_t>(kDialectTable[validDialect(dialect)][kSlotSeparator][0]);
}

// The slots' entries as words (the first byte lowest), so that matches
// compares a mnemonic with an entry in one go; an empty entry's word is one
// that no mnemonic makes.
struct SlotWords {
  uint32_t of[kDialectCount][kSlotCount];
};
extern const SlotWords kSlotWords;
inline uint32_t mnemonicWord(const Mnemonic& mnemonic) {
  return static_cast<uint32_t>(static_cast<uint8_t>(mnemonic.text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(mnemonic.text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(mnemonic.text[2])) << 16;
}

// True when the mnemonic equals the slot's entry byte for byte; an empty entry
// matches nothing.
// Inline: an interpreter asks it for nearly every command.
inline bool matches(const Mnemonic& mnemonic, Dialect dialect, int slot) {
  if (static_cast<unsigned>(slot) >= unsigned{kSlotCount}) return false;
  return kSlotWords.of[validDialect(dialect)][slot] == mnemonicWord(mnemonic);
}

// The answers of findSlot for the mnemonics of one or two capital letters,
// by dialect and 27 * (first - 'A') + (second - 'A'), or + 26 for no second.
constexpr int kLetterMnemonics = 26 * 27;
struct LetterSlots {
  int8_t of[kDialectCount][kLetterMnemonics];
};
extern const LetterSlots kLetterSlots;
// findSlot for any mnemonic, through the slots chained by first byte.
int findSlotByChain(const Mnemonic& mnemonic, Dialect dialect);

// The lowest slot from 2 to 111 that the mnemonic matches, or -1. Inline: an
// interpreter asks it for nearly every command, and nearly every command is
// one or two capital letters, answered by one look in a table.
inline int findSlot(const Mnemonic& mnemonic, Dialect dialect) {
  const unsigned first = static_cast<uint8_t>(mnemonic.text[0]) - unsigned{'A'};
  const unsigned byte = static_cast<uint8_t>(mnemonic.text[1]);
  const unsigned second = byte - unsigned{'A'};
  if (first < 26 && (second < 26 || byte == 0) && mnemonic.text[2] == 0)
    return kLetterSlots.of[validDialect(dialect)][first * 27 + (byte == 0 ? 26 : second)];
  return findSlotByChain(mnemonic, dialect);
}

// HP-GL/2 commands the tables have no slot for. In HPGL, unless the
// vocabulary is strict, they are read with their parameters (quoted text
// included) and logged as ignored; the Bezier curves among them are drawn.
// Numbered on from the last slot of the tables.
enum ExtendedSlot : int {
  kSlotBezier = 112,          // BZ
  kSlotRelativeBezier = 113,  // BR
  kFirstIgnoredExtendedSlot = 114,
};
constexpr int kExtendedSlotEnd = 128;
// The lowest extended slot whose mnemonic the mnemonic equals, or -1 (always
// -1 outside HPGL and with the strict vocabulary).
int findExtendedSlot(const Mnemonic& mnemonic, Dialect dialect);
// The mnemonic of an extended slot ("" outside them).
const char* extendedSlotEntry(int slot);
// The mnemonic of any slot, table or extended, of the dialect.
const char* anySlotEntry(Dialect dialect, int slot);
// Commands whose parameters include quoted text: CO "...", MG "...", BP with a
// quoted name, LB-like labels excepted.
bool takesQuotedText(int slot);
// Of those, the one whose parameters stop at a letter outside quotes (BP);
// a comment (CO) or message (MG) runs to its terminator, quoted or not.
bool takesParameterLetters(int slot);

// The strict vocabulary: the dialect tables alone, as the program read plot
// files before it learnt today's HP-GL/2 (no exponents in numbers, no PCL or
// PJL wrappers, no commands beyond the tables, figures beyond the tables
// skipped). Off by default; the environment variable KESTROVA_STRICT (set to
// anything but "" or "0") turns it on from the start, the command line later.
bool strictVocabulary();
void setStrictVocabulary(bool strict);

// Per-dialect constants applied by the reset of the interpreter state.
uint8_t defaultLabelTerminator(Dialect dialect);
int16_t unitsPerCentimetre(Dialect dialect);

}  // namespace kestrova
