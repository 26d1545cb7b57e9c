#include "core/settings_record.h"

#include <cstring>

namespace kestrova {

namespace {

// The installed printer's control sequences: slot contents, each ended by 255.
// Slot 4 carries the placeholder "<CL>" (column count, two bytes, low first).
constexpr uint8_t kEpsonSequences[] = {
    27, 64, 255,                          // 0: open: printer reset
    255,                                  // 1: close, last
    27, '3', 24, 255,                     // 2: before the first raster line
    27, '2', 255,                         // 3: after the last raster line
    27, 'L', '<', 'C', 'L', '>', 255,     // 4: start of every raster line
    13, 10, 255,                          // 5: end of every raster line
    12, 255,                              // 6: close after a page
    255,                                  // 7
    27, 64, 255,                          // 8
    255,                                  // 9
    255,                                  // 10
};

constexpr PrinterDefinition epsonFx85() {
  PrinterDefinition p{};
  const char name[] = "Epson FX-85             ";  // 24 characters
  const char second[] = "9-Pin Dot Matrix        ";
  for (int i = 0; i < 24; ++i) {
    p.name[i] = name[i];
    p.secondText[i] = second[i];
  }
  p.graphicsMode = 'V';
  p.dotsPerByte = 8;
  p.dotsPerPass = 8;
  p.bandDots = 8;
  p.horizontalDpi = 120;
  p.verticalDpi = 72;
  int slot = 0;
  p.sequenceOffset[slot++] = 0;
  for (unsigned i = 0; i < sizeof kEpsonSequences; ++i) {
    p.sequences[i] = kEpsonSequences[i];
    if (kEpsonSequences[i] == 255 && slot < 11) p.sequenceOffset[slot++] = static_cast<int16_t>(i + 1);
  }
  return p;
}

}  // namespace

constinit SettingsRecord settings = {
    {'S', 'e', 'l', 'f', 'M', 'o', 'd', '\0'},  // marker: the only copy in the program
    0,                                           // markerPosition
    ".PLT",
    0,    // screenType
    0,    // printerPort
    0,    // pageOrientation
    1.0,  // printerAspect
    1,    // plotterPort
    9600, // baudRate
    7,    // dataBits
    3,    // parity
    1,    // stopBits
    1.0,  // screenAspect
    0,    // beepWhenComplete
    0,    // logIgnoredCommands
    0,    // binaryDxf
    1,    // fatLinesAsPolylines
    0,    // deleteWhenPlotting
    0,    // continuousDelete
    "",   // headerFile
    "",   // trailerFile
    10,   // plotterTimeout
    17,   // xonCharacter
    19,   // xoffCharacter
    1,    // plottingProtocol
    3,    // normalTextColor
    5,    // menuGraphicsColor
    11,   // boldTextColor
    4,    // errorTextColor
    0,    // highlightForeground
    3,    // highlightBackground
    1,    // unselectableColor
    0,    // graphicsBackground
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    0.001f,
    {"HP7475", "H", "A", 0, 0, 0, 10720, 8168, 250, 596, 10250, 7796, 0},
    epsonFx85(),
};

// Taken before anything can change the record: static initialisation of the
// record above is constant, so this copy runs after it.
static const SettingsRecord kBuiltIn = settings;

SettingsRecord builtInDefaults() { return kBuiltIn; }

std::string selectedPlot = "<None>";
std::string defaultDirectory;
bool changesMade = false;

const int16_t kColourChoiceValue[kColourChoiceCount] = {0, 12, 14, 10, 11, 9, 13, 15,
                                                        8, 4,  6,  2,  3,  1, 5,  7};
const char* const kColourChoiceName[kColourChoiceCount] = {
    "Black",     "Red",        "Yellow",     "Green",     "Cyan",      "Blue",
    "Magenta",   "White",      "Dark Gray",  "Dark Red",  "Dark Brown", "Dark Green",
    "Dark Cyan", "Dark Blue",  "Dark Magenta", "Light Gray"};

int graphicsBackgroundColour() {
  const int index = settings.graphicsBackground;
  return index >= 0 && index < kColourChoiceCount ? kColourChoiceValue[index] : 0;
}

int highlightAttribute() {
  return (settings.highlightBackground & 0x0f) * 16 + (settings.highlightForeground & 0x0f);
}

PenTravel penTravelSetting() {
  const uint32_t bits = settings.plotter.link & kPenTravelBits;
  return bits == kPenTravelOptimised || bits == kPenTravelOneWay ? static_cast<PenTravel>(bits)
                                                                   : kPenTravelAsGiven;
}

void setPenTravelSetting(PenTravel value) {
  settings.plotter.link = (settings.plotter.link & ~kPenTravelBits) | (value & kPenTravelBits);
}

void selectPlotterKeepingSettings(const PlotterDefinition& definition) {
  const PenTravel kept = penTravelSetting();
  settings.plotter = definition;
  settings.plotter.link = 0;
  setPenTravelSetting(kept);
}

}  // namespace kestrova
