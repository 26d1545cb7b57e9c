/*
 * Draws a plot and keeps its drawing steps as a flat run of 32-bit words plus one string of label
 * text, so that a pan alone can be answered from memory. drawView() replays the list when the view
 * and starting state allow it, and otherwise rewinds the stream and draws the plot while the list
 * records. begin() must run before the drawing changes the interpreter state, because it notes the
 * view and starting values that replayable() compares later; finish() then keeps the end state.
 * Both paths work on the shared interpreter state, and points gain the current pan only when they
 * are drawn.
 */
#include "display/display_list.h"

#include <algorithm>
#include <cstring>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/plot_drawing.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// The viewer's keys during a recording: a key the drawing answers gives the
// recording up (Esc stops the drawing short; the help box for a drawing in
// progress draws on the screen in the middle of it).
class RecordingKeys final : public DisplayKeys {
 public:
  RecordingKeys(DisplayKeys* keys, DisplayList& list) : keys_(keys), list_(list) {}
  int pollKey() override {
    const int key = keys_->pollKey();
    // Abandoning clears the recording flag, so later steps are dropped at room() and finish()
    // keeps nothing. Esc needs this, since a stopped drawing also ends with kDisplayDone.
    if (key == kStopKey || key == kHelpKey) list_.abandon();
    return key;
  }
  void showDrawingHelp() override { keys_->showDrawingHelp(); }

 private:
  DisplayKeys* keys_;
  DisplayList& list_;
};

}  // namespace

// Stores the bits of the floats unrounded, so that asFloat() gives a replay exactly the
// coordinates that were recorded.
void DisplayList::point(UnpannedPoint p) {
  uint32_t w[2];
  std::memcpy(&w[0], &p.x, sizeof p.x);
  std::memcpy(&w[1], &p.y, sizeof p.y);
  words_.push_back(w[0]);
  words_.push_back(w[1]);
}

// Leaves tooBig_ set, so a plot that outgrew the limit is not recorded again.
void DisplayList::clear() {
  words_.clear();
  words_.shrink_to_fit();
  text_.clear();
  text_.shrink_to_fit();
  steps_ = 0;
  recording_ = false;
  whole_ = false;
}

void DisplayList::begin(std::size_t plotBytes) {
  clear();
  recording_ = !tooBig_;
  // The reserve counts words, not bytes: a plot of 1000 bytes reserves 250 words.
  if (recording_) words_.reserve(std::min(plotBytes, limit_) / sizeof(uint32_t));
  thickLines_ = false;
  thicknessSet_ = false;
  startThicknessUsed_ = false;
  startCarriageRead_ = false;
  const InterpreterState& s = interpreter;
  zoom_ = s.zoom;
  screenWidth_ = s.screenWidth;
  screenHeight_ = s.screenHeight;
  screenMaxX_ = graphicsScreen().maxX();
  screenMaxY_ = graphicsScreen().maxY();
  startThickness_ = s.lineThickness;
  startCarriageX_ = s.carriageX;
  startCarriageY_ = s.carriageY;
}

void DisplayList::abandon() {
  clear();
}

void DisplayList::finish(int result) {
  // An abandoned recording stops here with whole_ still false, whatever the result.
  if (!recording_) return;
  recording_ = false;
  if (result != kDisplayDone) {
    clear();
    return;
  }
  whole_ = true;
  end_ = interpreter;
}

void DisplayList::addLabel(const UnpannedPoint* at, const char* text, std::size_t length,
                           int quarterTurns, float height, int32_t scale) {
  if (!room(at != nullptr ? 8 : 6)) return;
  if (bytes() + length > limit_) {
    tooBig_ = true;
    abandon();
    return;
  }
  head(at != nullptr ? kLabel : kLabelAtPosition, static_cast<uint32_t>(quarterTurns & 3));
  if (at != nullptr) point(*at);
  // The offset is the text size before the append below, so it must be taken first.
  integer(static_cast<int32_t>(text_.size()));
  integer(static_cast<int32_t>(length));
  uint32_t h;
  std::memcpy(&h, &height, sizeof h);
  words_.push_back(h);
  integer(scale);
  text_.append(text, length);
}

bool DisplayList::replayable() const {
  const InterpreterState& s = interpreter;
  if (!whole_ || s.zoom != zoom_ || s.screenWidth != screenWidth_ ||
      s.screenHeight != screenHeight_ || graphicsScreen().maxX() != screenMaxX_ ||
      graphicsScreen().maxY() != screenMaxY_)
    return false;
  // What a drawing takes over from the one before it: the thickness, where a
  // thick line is drawn before any pen sets it, and the carriage-return point.
  if (startThicknessUsed_ && s.lineThickness != startThickness_) return false;
  const bool sameCarriage = s.carriageX == startCarriageX_ && s.carriageY == startCarriageY_;
  if (!sameCarriage) {
    // Nothing read the old point, but the end point may still differ. Say the recording started
    // and ended at (0, 0) and the point is now (5, 0): a drawing that never set it would leave (5,
    // 0), one that set it would leave (0, 0).
    if (startCarriageRead_) return false;
    // Left as it was found, or set to what it was found at: which, the list
    // cannot tell, and the two leave different points.
    if (end_.carriageX == startCarriageX_ && end_.carriageY == startCarriageY_) return false;
  }
  return true;
}

int DisplayList::replay(DisplayKeys* keys) {
  InterpreterState& s = interpreter;
  // Where a drawing starts.
  s.screenX = s.screenY = 0;
  s.penDown = false;
  // Must match the false that begin() gives thickLines_, because strokeState() records changes of
  // the flag and not its first value.
  s.thickLines = false;
  setScreenClip();
  const uint32_t* w = words_.data();
  const uint32_t* const end = w + words_.size();
  auto at = [](const uint32_t* p) { return UnpannedPoint{asFloat(p[0]), asFloat(p[1])}; };
  while (w < end) {
    // Esc returns before the end state is restored and the bell is rung.
    if (keys != nullptr && keys->stopsDrawing()) return kDisplayDone;
    const uint32_t h = *w;
    // The low byte is the operation and the rest its flags: line style 3 is stored as 3 * 256 + 6
    // = 774.
    const uint32_t flags = h >> 8;
    switch (static_cast<Op>(h & 0xFF)) {
      case kSegment:
        // drawSegment() without the recording.
        s.penDown = flags != 0;
        drawScreenSegment(panScreenX(asFloat(w[1])), panScreenY(asFloat(w[2])));
        w += 3;
        break;
      case kPosition:
        setScreenPosition(at(w + 1));
        w += 3;
        break;
      case kStroke:
        drawStroke(at(w + 1), at(w + 3));
        w += 5;
        break;
      case kClipScreen:
        setScreenClip();
        w += 1;
        break;
      case kClipWindow:
        setScreenClip(at(w + 1), at(w + 3));
        w += 5;
        break;
      case kColour:
        setPlotColour(static_cast<int32_t>(w[1]));
        w += 2;
        break;
      case kLineStyle:
        setPlotLineStyle(static_cast<PlotLineStyle>(flags), static_cast<uint16_t>(w[1]));
        w += 2;
        break;
      case kThickness:
        s.lineThickness = static_cast<int16_t>(static_cast<int32_t>(w[1]));
        w += 2;
        break;
      case kThickLines:
        s.thickLines = flags != 0;
        w += 1;
        break;
      case kCircle:
        drawCircleAtPosition(static_cast<int32_t>(w[1]));
        w += 2;
        break;
      case kArc:
        drawArcAboutPosition(at(w + 1), static_cast<int32_t>(w[3]), static_cast<int32_t>(w[4]));
        w += 5;
        break;
      case kLabel:
      case kLabelAtPosition: {
        const bool placed = (h & 0xFF) == kLabel;
        // Skips the head, and the two point words when the label has its own place.
        const uint32_t* p = w + (placed ? 3 : 1);
        const char* text = text_.data() + p[0];
        const std::size_t length = p[1];
        const float height = asFloat(p[2]);
        const auto scale = static_cast<int32_t>(p[3]);
        const int quarter = static_cast<int>(flags & 3);
        if (placed) {
          drawLabelPiece(at(w + 1), text, length, quarter, height, scale);
        } else {
          drawLabelAtPosition(text, length, quarter, height, scale);
        }
        w = p + 4;
        break;
      }
      default:
        return kDisplayDone;
    }
  }
  // The state a drawing of the plot leaves, but for what the pan or the
  // state found at the start decide: those the steps above have set.
  const InterpreterState now = s;
  s = end_;
  s.panX = now.panX;
  s.panY = now.panY;
  s.screenX = now.screenX;
  s.screenY = now.screenY;
  s.clipXMin = now.clipXMin;
  s.clipYMin = now.clipYMin;
  s.clipXMax = now.clipXMax;
  s.clipYMax = now.clipYMax;
  s.lineThickness = now.lineThickness;
  if (settings.beepWhenComplete != 0) soundBell();
  return kDisplayDone;
}

int drawView(PlotStream& stream, DisplayList& list, DisplayKeys* keys) {
  if (list.replayable()) return list.replay(keys);
  stream.rewind();
  // A negative size counts as 0; cast unsigned it would be huge and reserve room up to the limit.
  list.begin(static_cast<std::size_t>(std::max<int64_t>(stream.size(), 0)));
  if (!list.recording()) return displayPlot(stream, keys);
  recordDrawingInto(&list);
  RecordingKeys recordingKeys(keys, list);
  // A null keys pointer is passed on as null, because RecordingKeys calls through it unchecked.
  const int result = displayPlot(stream, keys != nullptr ? &recordingKeys : nullptr);
  recordDrawingInto(nullptr);
  list.finish(result);
  return result;
}

}  // namespace kestrova
