// One translation run as the driver sets it up and the translation engine
// carries it out: what it makes (DXF or a clipped plot), whether it clips, where
// the bytes and the ignored-command log go, the progress and key hooks, the fit.
#pragma once

#include <cstdint>
#include <string>

#include "plotlang/figures.h"
#include "plotlang/unknown_commands.h"
#include "translate/output_sink.h"

namespace kestrova {

enum class TranslationOutput : uint8_t {
  kDxf = 0,   // DXF entities through the DXF writer
  kPlot = 1,  // a clipped plot file in the input's dialect
};

// How a run ended.
enum TranslationEnd : int {
  kTranslationCompleted = 1,  // end of the file or an end-of-plot command
  kTranslationAborted = 2,    // the user pressed Esc
  kTranslationFailed = 3,     // an unrecognised command; error 18 has been shown
};

// Key codes the engine acts on between commands (DOS convention).
constexpr int kKeyHelp = -59;  // F1
constexpr int kKeyEscape = 27;

// What the driver plugs into a run: its progress window and its keyboard. The
// run's counters are plain integers; the window reads them when it is painted.
struct TranslationHooks {
  virtual ~TranslationHooks() = default;
  // Called before every command: the code of a waiting key, or 0 when none is
  // waiting. Must not block; it runs once per command, so keep it cheap (the
  // driver's looks at the clock, the keyboard and the screen only now and then).
  virtual int pollKey() = 0;
  // F1 was pressed: show help; the run goes on when this returns.
  virtual void showHelp() = 0;
};

// A rectangle in plotter units: the range a fitted drawing fills.
struct OutputRange {
  int32_t lowX = 0, lowY = 0, highX = 0, highY = 0;
};

// Whether and how strokes are fitted into the output range.
struct FitSettings {
  OutputRange range;     // from the plotting range, or what the user entered
  bool rotate = false;   // a quarter turn clockwise on the way
  bool enabled = false;  // the user asked for the plot to fill the drawing
  double factor = 1.0;   // set by chooseFitFactor
};

struct TranslationRun;

// A watcher beside a run's own output (the plot report, the pen-travel
// optimiser): it sees every move of the pen and, in a plot run, may hold back
// the strokes and pen selections it would write, to write them itself later.
struct StrokeTap {
  virtual ~StrokeTap() = default;
  // A move of the pen in plotter units on the paper (turned by RO; a drawing
  // move already cut to the input window), `down` when it draws. True holds
  // a drawing move back from the run's output (nothing is written or counted).
  virtual bool move(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool down) = 0;
  // A plot run is about to write something else: what the tap holds must go
  // out first. (Held strokes are points on the paper, written in the scaling
  // and rotation in force when they go out.)
  virtual void beforeWrite(TranslationRun&) {}
  // A plot run is about to write what is placed at a point, or a setting
  // that changes nothing the held strokes are drawn with (a label and its
  // settings, a circle, an arc, scaling, rotation): the tap may keep holding,
  // but the pen in force must be the plot's.
  virtual void beforePlacedWrite(TranslationRun& run) { beforeWrite(run); }
  // A plot run's line type or pen width as it would be written: true when the
  // tap holds it back (it repeats the one in force).
  virtual bool stateCommand(TranslationRun&, const std::string&) { return false; }
  // A plot run's pen selection as it would be written (mnemonic, number,
  // terminator): true when the tap holds it back.
  virtual bool penSelection(TranslationRun&, const std::string&) { return false; }
  // A velocity command: the speed in cm/s, or a negative value for none
  // given (the plotter's own).
  virtual void velocity(float) {}
  // Once for every command the run reads, coordinate pairs included.
  virtual void command() {}
};

struct TranslationRun {
  TranslationOutput output = TranslationOutput::kDxf;
  bool zoom = false;          // clip strokes to the clip window; leave circles and labels out
  OutputSink* out = nullptr;  // receives the DXF or the clipped plot; the caller flushes it
  OutputSink* log = nullptr;  // the ignored-command log; nullptr when logging is off
  TranslationHooks* hooks = nullptr;  // nullptr: no progress shown, no keys read
  FitSettings fit;
  StrokeTap* tap = nullptr;  // nullptr: nobody watches

  int32_t commandsScanned = 0;  // coordinate pairs and polyline-encoded commands read
  int32_t vectorsWritten = 0;   // strokes, pen-up moves, circles, arcs and labels written
  bool firstPenUp = true;       // no pen-up command read yet
  UnknownCommands unknown;      // commands read, and the unknown ones skipped

  bool plot() const { return output == TranslationOutput::kPlot; }

  // The counters wrap in 32 bits, as the progress window's "%ld" shows them.
  void countCommand() {
    commandsScanned = static_cast<int32_t>(static_cast<uint32_t>(commandsScanned) + 1u);
  }
  void countVector() {
    vectorsWritten = static_cast<int32_t>(static_cast<uint32_t>(vectorsWritten) + 1u);
  }
};

}  // namespace kestrova
