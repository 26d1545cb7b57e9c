// The clipped plot writer: writes a zoomed plot as a new plot file in the
// input's dialect (strokes as pen-up and pen-down moves, other commands copied
// or rewritten), and consumes the parameters of uninterpreted commands in every mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/translation_run.h"

namespace kestrova {

// Every writer below writes to run.out only in a plot run (and only when
// run.out is set); in a DXF run they write nothing but still read what they
// are said to read. Points are plotter units, already clipped and fitted.

// A plotter-unit value in the input's user units: the inverse of user scaling
// in 32-bit arithmetic, or the value itself while user scaling is off. A
// scaling window or scaling points of no extent on the axis keep the scale at one.
int32_t outputCoordinate(Axis axis, int32_t value);
// The same as it is written: the whole number when it reads back (through
// user scaling) as `value`, else with the fewest decimals that do. Returns
// the length of the text (NUL-terminated in `text`).
int formatOutputCoordinate(Axis axis, int32_t value, char* text, std::size_t size);

// After something that moved the plotter's pen by itself (a label, CP): the
// next stroke starts with a pen-up move, whatever was written last.
void forgetPenPosition(TranslationRun& run);
// After a command that leaves the reader's pen raised (a circle): the next
// stroke writes its pen-down command.
void markPenRaised(TranslationRun& run);

// A command the translation has just interpreted from stream offset `from`
// to `to`: written (plot run) as its mnemonic, the bytes in between (without
// terminators and line breaks) and the terminator. The stream is left at `to`.
void copyInterpretedCommand(PlotStream& stream, TranslationRun& run, int slot, int64_t from,
                            int64_t to);

// One stroke drawn with the pen down: a pen-up move to its start when the
// plotter's pen is elsewhere, pen down if needed, then the draw. A stroke that
// ends where the pen stands is written the other way round.
void writeStroke(TranslationRun& run, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Moves the plotter's pen, raised, to (x, y) unless it stands there (counted
// as a vector written); for what is placed at the pen: labels, circles, arcs.
void writePenUpMove(TranslationRun& run, int32_t x, int32_t y);

// Copies a command whose parameters the translation does not interpret: its
// mnemonic (slot `slot`) and its parameter bytes up to the terminator
// (consumed), a letter (left in the stream) or the end of the file, to the
// output when `copy` and to the log when logging; then the terminator to the
// output when `copy`.
void passCommandThrough(PlotStream& stream, TranslationRun& run, int slot, bool copy);

// The first pen-up command of the run.
void writeFirstPenUp(TranslationRun& run);

// The select-pen command copied: its bytes up to the terminator, separator,
// comma or a letter (left in the stream unless it is the terminator).
void copySelectPen(PlotStream& stream, TranslationRun& run);

// A pen selection made inside a polyline-encoded command, as a select-pen command.
void writePenSelection(TranslationRun& run, int32_t pen);

// Line type or pen width (`slot`) copied: the number characters and separators
// after the mnemonic, then the terminator. The terminator ends the copy even
// where it is also the separator (DM/PL), so coordinates after it stay coordinates.
void copyNumericParameters(PlotStream& stream, TranslationRun& run, int slot);

// HPGL: the scaling command with the scaling window now in force.
void writeScalingCommand(TranslationRun& run);

// HPGL and SPGL: the scaling-points command with P1 and P2 now in force, so
// that the user units of the written coordinates mean the same to the reader.
void writeScalingPointsCommand(TranslationRun& run);

// A label's text, read up to the label terminator (consumed) or the end of the
// file; logged byte by byte when logging; in a plot run written with the label
// mnemonic and the terminator, after a pen-up move to `at` (fitted point).
// `text` receives the label's bytes.
void copyLabel(PlotStream& stream, TranslationRun& run, PlotPoint at, std::string& text);

// The label-terminator command with the terminator now in force.
void writeLabelTerminatorCommand(TranslationRun& run);

// The label-direction command copied to the output (not logged).
void copyLabelDirection(PlotStream& stream, TranslationRun& run);

// A device-control sequence: `lead` (ESC and the character the mnemonic
// reader gave after it, or ESC alone) and `c`, then, when `closed`, the
// `count` parameter bytes and a colon.
void writeDeviceControl(TranslationRun& run, const char* lead, int leadLength, int c,
                        const uint8_t* params, int count, bool closed);

// An arc about (cx, cy) (plotter units) of `sweep` degrees from the pen,
// which stands at `from`; drawn with the pen down.
void writeArcCommand(TranslationRun& run, PlotPoint from, int32_t cx, int32_t cy, int16_t sweep,
                     PlotPoint end);

// A circle the view shows whole, about `centre` (on the paper, fitted) of
// `radius` plotter units: in HPGL a pen-up move to the centre and CI with the
// radius in user units (and the chord tolerance when `tolerance` is not
// negative); in DM/PL and SPGL the circle command with its centre. The
// reader's pen is raised after it.
void writeCircleCommand(TranslationRun& run, PlotPoint centre, int32_t radius, double tolerance);

// A label the view shows: a pen-up move to `at` (fitted), `settings` (the
// size and direction commands of a fitted label, or empty), the label
// mnemonic, `options` (DM/PL's options group, or empty), the text and the
// label terminator.
void writeLabelCommand(TranslationRun& run, PlotPoint at, const std::string& settings,
                       const std::string& options, const std::string& text);
// The commands that give a fitted label its size (plotter units, a width and
// a height) and direction (degrees) in the reader's coordinates: HPGL SI and
// DI, SPGL CS and RC, DM/PL an options group (S, X and Y). Fills `settings`
// and `options` for writeLabelCommand.
void fittedLabelCommands(double width, double height, double degrees, std::string& settings,
                         std::string& options);

// DM/PL's opening ";:", which puts the reader into DM/PL.
void writeDmplOpening(TranslationRun& run);
// The one-character command (DM/PL's EC, the plotter's units) with its
// character `c` (nothing at the end of the file).
void writeOneCharacterCommand(TranslationRun& run, int c);

// Bytes of a command as they stand (a pen selection a tap held back).
void writeCommandText(TranslationRun& run, const std::string& text);

// DM/PL: pen up and the end-of-plot command; the other dialects write nothing.
void writeEndOfPlot(TranslationRun& run);

}  // namespace kestrova
