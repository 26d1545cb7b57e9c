// The graphics screen's picture: one byte per pixel (a colour index) with the
// drawing state and primitives the program uses, in the manner of the classic
// PC graphics libraries: modes and their sizes, drawing colour, line styles,
// copy and XOR writing, lines with a current position, pixels, circles, arcs,
// filled bars, saved images and text in the 8x8 font. Presenters show it, the
// PNG writer and the screen dump read it.
//
// Coordinates are screen pixels, x to the right and y downward from the top
// left (0, 0) to (maxX(), maxY()). Everything is clipped to the screen: any
// coordinate, however far outside, draws only the part that falls inside and
// never writes outside the buffer. The rasterisers are exact integer ones, so
// drawing the same primitive twice in XOR mode leaves the picture unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrova {

// The screen modes: auto detect gives the VGA mode.
enum class GraphicsMode : uint8_t {
  kVga,        // 640x480, 16 colours
  k8514Low,    // 640x480, 256 colours
  k8514High,   // 1024x768, 256 colours
};

struct ModeSize {
  int width = 0, height = 0, colours = 0;
};
ModeSize modeSize(GraphicsMode mode);
// The mode for the Screen Type setting (0 auto detect, 1 8514 Low, 2 8514 High);
// any other value is auto detect.
GraphicsMode modeForScreenType(int screenType);

// The standard 16 colours, by number.
enum StandardColour : uint8_t {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
// The palette of every mode: the standard 16 colours first, then (for the
// 256-colour modes) 16 greys, a 6x6x6 colour cube and 8 more greys.
const Rgb* standardPalette();  // 256 entries

enum class LineStyle : uint8_t {
  kSolid,   // pattern 0xFFFF
  kDotted,  // pattern 0xCCCC
  kUser,    // the 16-bit pattern given with it
};
// Pixels of a line: pixel i along the line is drawn when bit 15 - (i mod 16)
// of the pattern is set; every line starts the pattern afresh.
constexpr uint16_t kSolidPattern = 0xFFFF;
constexpr uint16_t kDottedPattern = 0xCCCC;

enum class WriteMode : uint8_t {
  kCopy,  // the pixel becomes the colour
  kXor,   // the pixel is XORed with the colour
};

enum class TextDirection : uint8_t {
  kHorizontal,  // left to right
  kVertical,    // turned a quarter turn counter-clockwise: reads upward
};
// Where the text stands relative to the point it is written at, along x and
// along y (for vertical text too: the box the text fills is placed so).
enum class HorizontalJustify : uint8_t { kLeft, kCentre, kRight };
enum class VerticalJustify : uint8_t { kBottom, kCentre, kTop };

// A rectangle of pixels saved by getImage.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row by row, width x height
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The points an arc started and ended at, and its centre.
struct ArcCoords {
  int x = 0, y = 0;            // centre
  int startX = 0, startY = 0;  // at the start angle
  int endX = 0, endY = 0;      // at the end angle
};

class DrawingBands;

// The drawing a framebuffer hands to its drawing threads. Copying or moving a
// framebuffer first finishes the drawing of the one copied; the copy starts
// without threads of its own.
class LineBatch {
 public:
  LineBatch();
  LineBatch(const LineBatch& other);
  LineBatch(LineBatch&& other) noexcept;
  LineBatch& operator=(const LineBatch& other);
  LineBatch& operator=(LineBatch&& other) noexcept;
  ~LineBatch();

  DrawingBands* bands() const { return bands_.get(); }
  void start(uint8_t* pixels, int width, int height, int threads);  // may leave none
  void finish() const;  // everything handed over is drawn
  void stop();          // finishes, then stops the threads

 private:
  std::unique_ptr<DrawingBands> bands_;
};

class Framebuffer {
 public:
  Framebuffer() = default;
  explicit Framebuffer(GraphicsMode mode) { open(mode); }
  Framebuffer(const Framebuffer&) = default;
  Framebuffer(Framebuffer&&) = default;
  Framebuffer& operator=(const Framebuffer&) = default;
  Framebuffer& operator=(Framebuffer&&) = default;
  ~Framebuffer();

  // Opens the screen in `mode`: every pixel 0, and the drawing state at its
  // defaults (colour = highest colour, solid lines, copy mode, fill colour =
  // highest colour, background 0, text horizontal, size 1, left and top,
  // current position (0, 0)).
  void open(GraphicsMode mode);
  // The same with the mode's colours but `width` x `height` pixels (each at
  // least 1): off-screen pictures of any size, such as previews.
  void open(GraphicsMode mode, int width, int height);
  // Closes it: no pixels; drawing does nothing until the next open.
  void close();
  bool isOpen() const { return open_; }
  GraphicsMode mode() const { return mode_; }

  int width() const { return width_; }
  int height() const { return height_; }
  int maxX() const { return width_ - 1; }
  int maxY() const { return height_ - 1; }
  int maxColor() const { return colours_ - 1; }
  const uint8_t* pixels() const {  // row by row
    sync();
    return pixels_.data();
  }
  const Rgb* palette() const { return standardPalette(); }
  // The width and height of a pixel, in the same units: (10000, 10000) for the
  // square pixels of every mode.
  void aspectRatio(int& xasp, int& yasp) const;

  // Drawing colour, taken modulo the number of colours.
  void setColor(int colour);
  int color() const { return colour_; }
  // Line style for lines, circles and arcs (circles and arcs use only the
  // solid form, as the classic libraries do); `pattern` is used by kUser.
  void setLineStyle(LineStyle style, uint16_t pattern = kSolidPattern);
  LineStyle lineStyle() const { return lineStyle_; }
  uint16_t linePattern() const { return pattern_; }  // the pattern in force
  void setWriteMode(WriteMode mode) { writeMode_ = mode; }
  WriteMode writeMode() const { return writeMode_; }
  void setFillColor(int colour);  // for bar, solid fill
  int fillColor() const { return fillColour_; }
  void setBkColor(int colour);  // the colour clearDevice fills with
  int bkColor() const { return bkColour_; }

  // Every pixel to the background colour; current position (0, 0).
  void clearDevice();

  void putPixel(int x, int y, int colour);  // copies, whatever the write mode
  // Every pixel of the box (corners included, cut to the screen) in `colour`,
  // as putPixel puts one: a run of a thick line in one step.
  void fillBox(int left, int top, int right, int bottom, int colour);
  int getPixel(int x, int y) const;         // 0 outside the screen

  // A line from (x1, y1) to (x2, y2), both ends included, in the colour, line
  // style and write mode. The current position does not move.
  void line(int x1, int y1, int x2, int y2);
  void moveTo(int x, int y) { cp_ = {x, y}; }
  void lineTo(int x, int y);  // line from the current position, which moves there
  void moveRel(int dx, int dy) { cp_ = {cp_.x + dx, cp_.y + dy}; }
  void lineRel(int dx, int dy);
  int getX() const { return cp_.x; }
  int getY() const { return cp_.y; }

  // A circle around (x, y) in the colour and write mode; every pixel once.
  // Radius 0 sets the one pixel; a negative radius draws nothing.
  void circle(int x, int y, int radius);
  // The part of that circle from angle `start` to `end` in degrees, counter-
  // clockwise with 0 pointing right and 90 up. An end below the start, or a
  // span of 360 or more, goes on round: 0 to 360 is the whole circle.
  void arc(int x, int y, int start, int end, int radius);
  ArcCoords arcCoords() const { return arc_; }  // of the last arc

  // A filled rectangle in the fill colour (copied: the write mode does not
  // apply); the corners may come in any order.
  void bar(int left, int top, int right, int bottom);
  // A rectangle's outline: four lines in the colour, style and write mode.
  void rectangle(int left, int top, int right, int bottom);

  // Bytes getImage needs for the rectangle (4 + its pixels), or -1 when the
  // rectangle is too big to save.
  int32_t imageSize(int left, int top, int right, int bottom) const;
  // Saves the rectangle (corners in any order; pixels outside the screen
  // save as 0). False when it is too big.
  bool getImage(int left, int top, int right, int bottom, Image& image) const;
  // Puts a saved image back with its top left corner at (left, top), copied
  // or XORed; what falls outside the screen is dropped.
  void putImage(int left, int top, const Image& image, WriteMode mode = WriteMode::kCopy);

  // Text in the 8x8 font, `size` times magnified (each font pixel a size x
  // size square; size below 1 counts as 1), in the colour and write mode;
  // only the glyphs' ink is drawn.
  void setTextStyle(TextDirection direction, int size);
  void setTextJustify(HorizontalJustify horizontal, VerticalJustify vertical);
  TextDirection textDirection() const { return textDirection_; }
  int textSize() const { return textSize_; }
  HorizontalJustify horizontalJustify() const { return justifyX_; }
  VerticalJustify verticalJustify() const { return justifyY_; }
  // The text's length along its direction and its height across it, in pixels.
  int textWidth(std::string_view text) const;
  int textHeight(std::string_view text) const;
  // Writes text at (x, y). outText writes at the current position and, for
  // horizontal text justified left, moves it on by the text's width.
  void outTextXY(int x, int y, std::string_view text);
  void outText(std::string_view text);

  // Counts every change of pixels; presenters compare it to know whether
  // there is anything new to show.
  uint64_t changes() const { return changes_; }

  // Lines, circles, arcs, bars and pixels on a large picture are drawn on
  // this many threads (1: on the caller's own; at most 8), by default half
  // the machine's cores, once a few thousand have been drawn since the
  // opening; the pixels are the same either way. Text, images,
  // clearing and every look at the pixels first wait for the drawing before.
  void setLineThreads(int threads);
  int lineThreads() const { return lineThreads_; }

 private:
  void sync() const {
    if (batch_.bands() != nullptr) batch_.finish();
  }
  void plot(int x, int y) {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(height_)) {
      uint8_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
      p = writeMode_ == WriteMode::kXor ? static_cast<uint8_t>(p ^ colour_) : colour_;
    }
  }
  void patternLine(int x1, int y1, int x2, int y2);
  void circlePoints(int cx, int cy, int radius, bool whole, double start, double span);
  DrawingBands* bands();  // the drawing threads, started when worth it; nullptr: none

  // First, so that a copy finishes the lines of the one copied before its
  // pixels are copied.
  LineBatch batch_;
  bool open_ = false;
  GraphicsMode mode_ = GraphicsMode::kVga;
  int width_ = 0, height_ = 0, colours_ = 16;
  std::vector<uint8_t> pixels_;
  uint8_t colour_ = 15, fillColour_ = 15, bkColour_ = 0;
  LineStyle lineStyle_ = LineStyle::kSolid;
  uint16_t pattern_ = kSolidPattern;
  WriteMode writeMode_ = WriteMode::kCopy;
  TextDirection textDirection_ = TextDirection::kHorizontal;
  int textSize_ = 1;
  HorizontalJustify justifyX_ = HorizontalJustify::kLeft;
  VerticalJustify justifyY_ = VerticalJustify::kTop;
  Point cp_;
  ArcCoords arc_;
  uint64_t changes_ = 0;
  int lineThreads_ = defaultLineThreads();
  int drawnAlone_ = 0;  // primitives drawn since the opening without the threads
  static int defaultLineThreads();
};

}  // namespace kestrova
