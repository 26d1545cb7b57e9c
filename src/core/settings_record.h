// The settings record: every persistent setting in one packed 773-byte block
// whose built-in bytes stand in the program file and are overwritten there when
// the user saves defaults. Also the run-time state kept beside it (never saved).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova {

#pragma pack(push, 1)

// A plotter definition as it stands inside the record (65 bytes); the emulation
// file holds the same fields as one text line.
struct PlotterDefinition {
  char model[20];           // plotter model name, NUL-terminated
  char interfaceLetter[2];  // "H" = HPGL, "D" = DM/PL, "S" = SPGL
  char paperSize[5];        // paper size code
  int16_t rotation;         // 1 = plots are rotated 90 degrees
  int32_t lowX, lowY;       // low corner of the plotting range, plotter units
  int32_t highX, highY;     // high corner of the plotting range
  int32_t p1X, p1Y;         // default scaling point P1 (all four 0 = not entered)
  int32_t p2X, p2Y;         // default scaling point P2
  uint32_t link;            // next definition in the in-memory list; meaningless here
};

// A printer definition (444 bytes): one record of the printer library.
struct PrinterDefinition {
  char name[25];             // blank-padded to 24 characters, NUL-ended
  char secondText[25];       // same form; not read by the program
  uint8_t checkByte;         // not examined for library definitions
  uint8_t reverseBits;       // non-zero: reverse bit order of each data byte
  uint8_t shiftLeft;         // shift each data byte left by this many bits
  uint8_t orMask;            // OR into each data byte
  uint8_t addValue;          // add to each data byte
  uint8_t doubledByte;       // non-zero: a data byte equal to this is sent twice
  uint8_t graphicsMode;      // raster method letter: C, D, F, H, P, Q, S, other
  uint8_t dotsPerByte;       // dots carried by one data byte
  uint8_t dotsPerPass;       // dots printed per pass of the head
  uint8_t bandDots;          // third dot count, sizes the print band
  int16_t horizontalDpi;     // horizontal resolution
  int16_t verticalDpi;       // vertical resolution
  int16_t queryValue;        // read only by a kit query the screen dump does not use
  int16_t verticalStep;      // step between raster lines; 0 = one line each
  int16_t unused68;          // not read
  int16_t sequenceOffset[11];  // control sequence offsets, relative to `sequences`
  uint8_t sequences[352];    // control sequences, each ended by the byte 255
};

struct SettingsRecord {
  char marker[8];            // "SelfMod" and its NUL
  int32_t markerPosition;    // file offset of the marker in the program file; 0 = unknown
  char plotExtension[6];     // ".PLT": leading dot, upper case, at most 5 characters
  int16_t screenType;        // 0 auto detect, 1 8514 low, 2 8514 high
  int16_t printerPort;       // 0 LPT1, 1 LPT2, 2..5 COM1..COM4, 6 the file KESTRV.PRN
  int16_t pageOrientation;   // 0 portrait, 1 landscape
  double printerAspect;
  int16_t plotterPort;       // 1..4 COM1..COM4, 5 LPT1, 6 LPT2
  int32_t baudRate;
  int16_t dataBits;
  int16_t parity;            // 0 none, 1 odd, 3 even
  int16_t stopBits;          // odd = one stop bit, even = two
  double screenAspect;
  uint8_t beepWhenComplete;
  uint8_t logIgnoredCommands;
  uint8_t binaryDxf;
  uint8_t fatLinesAsPolylines;
  uint8_t deleteWhenPlotting;
  uint8_t continuousDelete;
  char headerFile[80];
  char trailerFile[80];
  int16_t plotterTimeout;    // seconds
  int16_t xonCharacter;
  int16_t xoffCharacter;
  int16_t plottingProtocol;  // 0 Blind Send, 1 Xon/Xoff, 2 CTS, 3 DSR, 4 DCD High
  int16_t normalTextColor;
  int16_t menuGraphicsColor;
  int16_t boldTextColor;
  int16_t errorTextColor;
  int16_t highlightForeground;
  int16_t highlightBackground;
  int16_t unselectableColor;
  int16_t graphicsBackground;  // index into the colour choice list
  int16_t penColor[9];         // indexes into the colour choice list
  float dxfScale;              // plotter units to DXF drawing units
  PlotterDefinition plotter;
  PrinterDefinition printer;
};

#pragma pack(pop)

static_assert(sizeof(PlotterDefinition) == 65, "plotter definition is 65 bytes");
static_assert(sizeof(PrinterDefinition) == 444, "printer definition is 444 bytes");
static_assert(sizeof(SettingsRecord) == 773, "settings record is 773 bytes");
static_assert(offsetof(SettingsRecord, dxfScale) == 260, "record layout");
static_assert(offsetof(SettingsRecord, plotter) == 264, "record layout");
static_assert(offsetof(SettingsRecord, printer) == 329, "record layout");

// "Optimise Pen Travel": whether Send plot and continuous plotting send the
// plot with its strokes reordered, and whether a stroke may then be drawn
// from its other end. The record has no spare field; the plotter
// definition's `link` means nothing inside it (it links the emulation list
// in memory), so its low bits hold the setting, and a plotter chosen later
// keeps them (selectPlotterKeepingSettings).
enum PenTravel : uint8_t {
  kPenTravelAsGiven = 0,   // "No": the plot as it is
  kPenTravelOptimised = 1, // "Yes"
  kPenTravelOneWay = 2,    // "One way": reordered, every stroke drawn as the plot draws it
};
constexpr uint32_t kPenTravelBits = 0x3u;

// The one settings record. Its initialiser is the only place the marker text
// stands in the program, so the program file holds it exactly once.
extern SettingsRecord settings;

PenTravel penTravelSetting();
void setPenTravelSetting(PenTravel value);
// `definition` as the selected plotter, the pen-travel setting kept.
void selectPlotterKeepingSettings(const PlotterDefinition& definition);

// A pristine copy of the built-in defaults as compiled (for tests and for
// resetting); it is built without spelling the marker out again.
SettingsRecord builtInDefaults();

// Run-time state beside the record; never saved. The paths of a run are held
// at full length (the record's own 80-byte path fields are what is saved);
// windows and messages show them shortened.
constexpr std::size_t kPathSize = 80;     // the record's path fields, with their NUL
extern std::string selectedPlot;          // chosen plot without extension; "<None>" at start
extern std::string defaultDirectory;      // ends in a separator; "" = the current directory
extern bool changesMade;                  // set by every change in the parameter menu

// The colour choice list: index -> colour value 0..15 and the colour menu's name.
constexpr int kColourChoiceCount = 16;
extern const int16_t kColourChoiceValue[kColourChoiceCount];
extern const char* const kColourChoiceName[kColourChoiceCount];

// The selection bar's attribute, highlightBackground x 16 + highlightForeground.
int highlightAttribute();

// The colour value of the Graphics Background: its entry of the colour choice
// list, or 0 (black) for an index outside the list. The screen and the
// screen dump take it from here, so paper is what the screen shows.
int graphicsBackgroundColour();

// Whether a DXF Scale Factor can stand: a finite number. The
// menu that sets it refuses any other; the DXF writer reads such a value (from
// a damaged program file) as the built-in 0.001.
inline bool acceptableDxfScale(float f) {
  return f - f == 0.0f;  // false for infinities and NaN
}

}  // namespace kestrova
