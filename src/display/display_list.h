// The display list: the drawing steps of one whole drawing of a plot, kept
// with their points before the pan, so that a view that differs from the one
// drawn only in its pan is drawn by taking the steps again, without reading
// and interpreting the plot once more. The pixels are the same as a drawing
// of the plot at that view gives, to the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_interpreter.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

class DisplayList {
 public:
  // A list that would grow beyond this is given up, and not begun again
  // (every drawing of a plot keeps the same steps, whatever the view): the
  // plot is drawn anew at every view then, as without a list.
  static constexpr std::size_t kDefaultLimitBytes = std::size_t{64} << 20;
  explicit DisplayList(std::size_t limitBytes = kDefaultLimitBytes) : limit_(limitBytes) {}

  // Forgets the drawing kept.
  void clear();
  // True when the list holds a whole drawing that was made with the view the
  // interpreter state holds but for its pan (the same zoom and screen), from
  // a state that gives the same pixels as the one the interpreter is in now.
  bool replayable() const;
  // Draws the kept steps again for the interpreter state's pan, the keys
  // looked at between steps as between the commands of a drawing (Esc stops
  // it, F1 shows the help for a drawing in progress). Afterwards the
  // interpreter state is the one a drawing of the plot at this view leaves.
  // kDisplayDone. Only when replayable().
  int replay(DisplayKeys* keys);

  // The size of what is kept, in bytes.
  std::size_t bytes() const { return words_.size() * sizeof(uint32_t) + text_.size(); }
  std::size_t steps() const { return steps_; }

  // Recording, by drawView() and the drawing's steps; nothing is recorded
  // once a drawing has outgrown the limit. `plotBytes`, the size of the plot,
  // sets the room taken at once (a step takes about as many bytes as the
  // command that made it; up to the limit), so that the list does not stop
  // the drawing to move itself as it grows. Room not written to stays
  // unused address space.
  void begin(std::size_t plotBytes = 0);
  // The drawing ended with `result`: the list holds it only when the drawing
  // went to the end of the plot and nothing gave it up meanwhile.
  void finish(int result);
  // Gives the recording up: a key was answered during it, or it grew too big.
  void abandon();
  bool recording() const { return recording_; }

  // The steps, in the order the drawing takes them.
  enum Op : uint8_t {
    kSegment,      // pen flag; to
    kPosition,     // at
    kStroke,       // from, to
    kClipScreen,   //
    kClipWindow,   // a, b
    kColour,       // colour
    kLineStyle,    // style; pattern
    kThickness,    // thickness
    kThickLines,   // flag
    kCircle,       // radius
    kArc,          // centre, start, end
    kLabel,        // at, text offset, length, quarter turns, height, scale
    kLabelAtPosition,
  };
  void addSegment(bool penDown, UnpannedPoint to) {
    if (!room(3)) return;
    head(kSegment, penDown ? 1u : 0u);
    point(to);
  }
  void addPosition(UnpannedPoint at) {
    if (!room(3)) return;
    head(kPosition);
    point(at);
  }
  void addStroke(UnpannedPoint from, UnpannedPoint to) {
    if (!room(5)) return;
    head(kStroke);
    point(from);
    point(to);
  }
  void addClipScreen() {
    if (!room(1)) return;
    head(kClipScreen);
  }
  void addClipWindow(UnpannedPoint a, UnpannedPoint b) {
    if (!room(5)) return;
    head(kClipWindow);
    point(a);
    point(b);
  }
  void addColour(int colour) {
    if (!room(2)) return;
    head(kColour);
    integer(colour);
  }
  void addLineStyle(int style, uint16_t pattern) {
    if (!room(2)) return;
    head(kLineStyle, static_cast<uint32_t>(style));
    words_.push_back(pattern);
  }
  void addThickness(int16_t thickness) {
    thicknessSet_ = true;
    if (!room(2)) return;
    head(kThickness);
    integer(thickness);
  }
  // Before a stroke with the pen down: the thick-line flag and thickness it
  // is drawn with.
  void strokeState(bool thickLines) {
    if (thickLines && !thicknessSet_) startThicknessUsed_ = true;
    if (thickLines == thickLines_) return;
    thickLines_ = thickLines;
    if (!room(1)) return;
    head(kThickLines, thickLines ? 1u : 0u);
  }
  void addCircle(int32_t radius) {
    if (!room(2)) return;
    head(kCircle);
    integer(radius);
  }
  void addArc(UnpannedPoint centre, int32_t start, int32_t end) {
    if (!room(5)) return;
    head(kArc);
    point(centre);
    integer(start);
    integer(end);
  }
  void addLabel(const UnpannedPoint* at, const char* text, std::size_t length, int quarterTurns,
                float height, int32_t scale);
  // The drawing reads the carriage-return point: the one it started with,
  // unless the point has moved since.
  void carriageRead() {
    if (interpreter.carriageX == startCarriageX_ && interpreter.carriageY == startCarriageY_)
      startCarriageRead_ = true;
  }

 private:
  bool room(std::size_t words) {
    if (!recording_) return false;
    if (bytes() + words * sizeof(uint32_t) > limit_) {
      tooBig_ = true;
      abandon();
      return false;
    }
    ++steps_;
    return true;
  }
  void head(Op op, uint32_t flags = 0) { words_.push_back(op | flags << 8); }
  void integer(int32_t v) { words_.push_back(static_cast<uint32_t>(v)); }
  void point(UnpannedPoint p);
  void snapshot();

  std::size_t limit_;
  std::vector<uint32_t> words_;
  std::string text_;
  std::size_t steps_ = 0;
  bool recording_ = false;
  bool whole_ = false;   // a whole drawing is kept
  bool tooBig_ = false;  // a drawing outgrew the limit
  bool thickLines_ = false;
  bool thicknessSet_ = false;
  bool startThicknessUsed_ = false;
  bool startCarriageRead_ = false;
  // The view and state the drawing was made with and left.
  double zoom_ = 0.0;
  int32_t screenWidth_ = 0, screenHeight_ = 0;
  int screenMaxX_ = 0, screenMaxY_ = 0;
  int16_t startThickness_ = 0;
  int32_t startCarriageX_ = 0, startCarriageY_ = 0;
  InterpreterState end_{};
};

// What the viewer does for a view change (the graphics screen open, cleared
// where it has to be): the view the interpreter state holds drawn from the
// list when the list can take it there, else the whole plot drawn from the
// start of `stream` and recorded into the list for the views to come. The
// drawing's result (DisplayResult).
int drawView(PlotStream& stream, DisplayList& list, DisplayKeys* keys);

}  // namespace kestrova
