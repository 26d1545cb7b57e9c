// The DXF writer: every byte of a DXF drawing made from a plot file. It owns the
// group encoding (ASCII or binary, by the "Make Binary DXF Files" setting), the
// fixed prologue and epilogue, and one writer per entity kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plotlang/figures.h"

#include "translate/output_sink.h"

namespace kestrova {

class PlotStream;

// Where every writer below sends its bytes; nullptr (the start) = nowhere, and
// the writers then write nothing. The sink belongs to the caller, who flushes
// it at the end and reports a failed flush. Layers are written in decimal.
void setDxfOutput(OutputSink* sink);
OutputSink* dxfOutput();

// Called once for every CIRCLE and TEXT entity written: the translation
// driver's "add one to the vectors-written counter and redisplay it".
// nullptr (the start) = nothing is called.
void setDxfEntityCounter(void (*count)());

// One group in the current encoding. A string value never breaks the group
// sequence: ASCII drops CR and LF from it, binary drops NUL bytes.
void writeStringGroup(uint8_t code, std::string_view text);
void writeIntegerGroup(uint8_t code, int16_t value);
void writeRealGroup(uint8_t code, double value);

// The binary sentinel (binary only), HEADER with $LTSCALE from the output
// range's X bounds, the TABLES section (16 layers, 9 line types, STANDARD
// style) and the opening of the ENTITIES section.
void writePrologue(int32_t lowX, int32_t highX);
// The end of the ENTITIES section and the EOF marker.
void writeEpilogue();

// One pen stroke in plotter units: a two-vertex POLYLINE of the interpreter's
// line thickness when its thick-line flag is set and "Import Fat Lines as
// Polylines" is on, otherwise a LINE of the line type.
void writeSegment(int layer, int lineType, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The two forms of writeSegment: a LINE of the line type (0..8; any other
// index is CONTINUOUS), and a two-vertex POLYLINE `width` plotter units wide.
void writeLine(int layer, int lineType, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void writeFatLine(int layer, int16_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// A CIRCLE in plotter units; counts one entity. A negative radius (or scale)
// draws the same circle: the radius is written as a magnitude.
void writeCircle(int layer, int32_t cx, int32_t cy, int32_t r);
// An ARC in plotter units, counter-clockwise from `startAngle` to `endAngle`
// (degrees, not scaled); not counted here. Radius as for writeCircle.
void writeArc(int layer, int32_t cx, int32_t cy, int32_t r, double startAngle, double endAngle);

// A label at the pen (x, y), plotter units: reads it from `stream`, just
// after the label mnemonic, up to the interpreter's label terminator (consumed)
// or the end of the file; in DM/PL first an options group "(S..,X..,Y..)" that
// sets the character height and the label direction, this label's and the
// following ones'. Written as one TEXT
// entity per line (CR returns to the start of the line, LF goes down one) at
// the places the label origin gives, each counted; returns where the pen and
// the carriage-return point stand after the label (plotter units). With no
// output the label is still read.
LabelEnd writeText(PlotStream& stream, int layer, int32_t x, int32_t y);
// The two halves of writeText: the label's bytes read whole (the rest of an
// overlong label dropped), and its TEXT entities written with `height` as the
// height of group 40 (negative: turned half round). At most kMaxLabelText
// bytes of a line are written; NUL bytes are dropped in binary.
void readLabel(PlotStream& stream, std::string& text);
LabelEnd writeLabelText(int layer, int32_t x, int32_t y, double height, const std::string& text);

// The DXF layer of a pen: its entry of the `penColor` table (pens above 8 use
// pen 8's); an entry outside 0..15 gives layer 0.
int layerForPen(unsigned pen);
// The line type's name; an index outside 0..8 gives "CONTINUOUS".
const char* lineTypeName(int index);
// Group 72 for a label origin: 0 left, 1 centre, 2 right (origins outside
// 1..9 and 11..19 read as 1, left).
int16_t labelJustification(unsigned origin);

// Longest label text written into a TEXT entity: the limit DXF R12 readers
// put on a string value. The rest of a longer label is read and dropped.
constexpr int kMaxLabelText = 255;

}  // namespace kestrova
