#include "platform/graphics/framebuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/graphics/font8x8.h"
#include "platform/graphics/draw_bands.h"
#include "platform/graphics/raster.h"

namespace kestrova {

namespace {

using Wide = __int128;

Rgb paletteEntry(int i) {
  static constexpr Rgb kStandard[16] = {
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
  if (i < 16) return kStandard[i];
  if (i < 32) {
    const uint8_t g = static_cast<uint8_t>((i - 16) * 17);
    return {g, g, g};
  }
  if (i < 248) {
    const int c = i - 32;
    return {static_cast<uint8_t>(c / 36 * 51), static_cast<uint8_t>(c / 6 % 6 * 51),
            static_cast<uint8_t>(c % 6 * 51)};
  }
  const uint8_t g = static_cast<uint8_t>((i - 248) * 32 + 16);
  return {g, g, g};
}

struct PaletteTable {
  Rgb entries[256];
  PaletteTable() {
    for (int i = 0; i < 256; ++i) entries[i] = paletteEntry(i);
  }
};

constexpr double kDegreesPerRadian = 57.29577951308232;

// Drawing threads at most (by default half the machine's cores, and two on
// two cores), and the least picture and band worth them.
constexpr int kMostLineThreads = 8;
constexpr int64_t kLeastThreadedPixels = 128 * 128;
// Primitives drawn on the caller's thread before the threads start: a small
// picture is done before they would be.
constexpr int kDrawnBeforeThreads = 2048;
constexpr int kLeastBandRows = 32;

}  // namespace

LineBatch::LineBatch() = default;

LineBatch::LineBatch(const LineBatch& other) { other.finish(); }

LineBatch::LineBatch(LineBatch&& other) noexcept { other.stop(); }

LineBatch& LineBatch::operator=(const LineBatch& other) {
  other.finish();
  stop();
  return *this;
}

LineBatch& LineBatch::operator=(LineBatch&& other) noexcept {
  other.stop();
  stop();
  return *this;
}

LineBatch::~LineBatch() { stop(); }

void LineBatch::start(uint8_t* pixels, int width, int height, int threads) {
  stop();
  try {
    bands_ = std::make_unique<DrawingBands>(pixels, width, height, threads);
  } catch (const std::system_error&) {
    bands_.reset();
  }
}

void LineBatch::finish() const {
  if (bands_ != nullptr) bands_->finish();
}

void LineBatch::stop() { bands_.reset(); }

Framebuffer::~Framebuffer() { batch_.stop(); }

int Framebuffer::defaultLineThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 1;
  return std::clamp(static_cast<int>(cores / 2), 2, kMostLineThreads);
}

void Framebuffer::setLineThreads(int threads) {
  batch_.stop();
  lineThreads_ = std::clamp(threads, 1, kMostLineThreads);
}

DrawingBands* Framebuffer::bands() {
  if (batch_.bands() == nullptr && lineThreads_ > 1) {
    if (drawnAlone_ < kDrawnBeforeThreads) {
      ++drawnAlone_;
      return nullptr;
    }
    if (static_cast<int64_t>(width_) * height_ < kLeastThreadedPixels) return nullptr;
    const int threads = std::min(lineThreads_, height_ / kLeastBandRows);
    if (threads < 2) return nullptr;
    batch_.start(pixels_.data(), width_, height_, threads);
    if (batch_.bands() == nullptr) lineThreads_ = 1;  // they would not start
  }
  return batch_.bands();
}

const Rgb* standardPalette() {
  static const PaletteTable table;
  return table.entries;
}

ModeSize modeSize(GraphicsMode mode) {
  switch (mode) {
    case GraphicsMode::k8514Low: return {640, 480, 256};
    case GraphicsMode::k8514High: return {1024, 768, 256};
    case GraphicsMode::kVga: break;
  }
  return {640, 480, 16};
}

GraphicsMode modeForScreenType(int screenType) {
  if (screenType == 1) return GraphicsMode::k8514Low;
  if (screenType == 2) return GraphicsMode::k8514High;
  return GraphicsMode::kVga;
}

void Framebuffer::open(GraphicsMode mode) {
  const ModeSize size = modeSize(mode);
  open(mode, size.width, size.height);
}

void Framebuffer::open(GraphicsMode mode, int width, int height) {
  const ModeSize size = modeSize(mode);
  const uint64_t changes = changes_;
  const int threads = lineThreads_;
  *this = Framebuffer();
  changes_ = changes;
  lineThreads_ = threads;
  open_ = true;
  mode_ = mode;
  width_ = width < 1 ? 1 : width;
  height_ = height < 1 ? 1 : height;
  colours_ = size.colours;
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  colour_ = fillColour_ = static_cast<uint8_t>(colours_ - 1);
  ++changes_;
}

void Framebuffer::close() {
  const uint64_t changes = changes_;
  const int threads = lineThreads_;
  *this = Framebuffer();
  changes_ = changes + 1;
  lineThreads_ = threads;
}

void Framebuffer::aspectRatio(int& xasp, int& yasp) const {
  xasp = 10000;
  yasp = 10000;
}

void Framebuffer::setColor(int colour) { colour_ = static_cast<uint8_t>(colour & (colours_ - 1)); }
void Framebuffer::setFillColor(int colour) {
  fillColour_ = static_cast<uint8_t>(colour & (colours_ - 1));
}
void Framebuffer::setBkColor(int colour) { bkColour_ = static_cast<uint8_t>(colour & (colours_ - 1)); }

void Framebuffer::setLineStyle(LineStyle style, uint16_t pattern) {
  lineStyle_ = style;
  pattern_ = style == LineStyle::kSolid    ? kSolidPattern
             : style == LineStyle::kDotted ? kDottedPattern
                                           : pattern;
}

void Framebuffer::clearDevice() {
  sync();
  std::fill(pixels_.begin(), pixels_.end(), bkColour_);
  cp_ = {0, 0};
  ++changes_;
}

void Framebuffer::putPixel(int x, int y, int colour) {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(height_)) {
    const auto c = static_cast<uint8_t>(colour & (colours_ - 1));
    if (DrawingBands* b = bands()) {
      b->pixel(x, y, c);
    } else {
      pixels_[static_cast<size_t>(y) * width_ + x] = c;
    }
    ++changes_;
  }
}

int Framebuffer::getPixel(int x, int y) const {
  sync();
  if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(height_))
    return pixels_[static_cast<size_t>(y) * width_ + x];
  return 0;
}

void Framebuffer::line(int x1, int y1, int x2, int y2) {
  if (!open_) return;
  patternLine(x1, y1, x2, y2);
  ++changes_;
}

void Framebuffer::lineTo(int x, int y) {
  line(cp_.x, cp_.y, x, y);
  cp_ = {x, y};
}

void Framebuffer::lineRel(int dx, int dy) {
  lineTo(static_cast<int>(static_cast<int64_t>(cp_.x) + dx),
         static_cast<int>(static_cast<int64_t>(cp_.y) + dy));
}

// Lines are cut to the screen first, with exactly the pixels the whole line
// has there (raster.h), and drawn on the line threads when there are any.
void Framebuffer::patternLine(int x1, int y1, int x2, int y2) {
  const LineInk ink{pattern_, colour_, writeMode_ == WriteMode::kXor};
  const bool inside = static_cast<unsigned>(x1) < static_cast<unsigned>(width_) &&
                      static_cast<unsigned>(x2) < static_cast<unsigned>(width_) &&
                      static_cast<unsigned>(y1) < static_cast<unsigned>(height_) &&
                      static_cast<unsigned>(y2) < static_cast<unsigned>(height_);
  DrawingBands* b = bands();
  if (inside && b != nullptr) {
    // The common case, kept short: the threads work the line out.
    b->line(x1, y1, x2, y2, ink);
    return;
  }
  const LineWalk walk = LineWalk::between(x1, y1, x2, y2);
  int64_t lo = 0, hi = walk.n;
  if (!inside && !walk.clipTo(0, 0, maxX(), maxY(), lo, hi)) return;
  if (b != nullptr) {
    // The rows of the pixels kept.
    auto row = [&](int64_t i) {
      return walk.xMajor ? walk.minor0 + walk.minorStep * walk.minorOffset(i)
                         : walk.major0 + walk.majorStep * i;
    };
    const int64_t a = row(lo), z = row(hi);
    b->line(x1, y1, x2, y2, lo, hi, static_cast<int>(std::min(a, z)),
            static_cast<int>(std::max(a, z)), ink);
    return;
  }
  drawLinePixels(pixels_.data(), width_, walk, lo, hi, ink);
}

void Framebuffer::rectangle(int left, int top, int right, int bottom) {
  line(left, top, right, top);
  line(right, top, right, bottom);
  line(right, bottom, left, bottom);
  line(left, bottom, left, top);
}

// Circles and arcs: raster.h, in the write mode; no line style.
void Framebuffer::circlePoints(int cx, int cy, int radius, bool whole, double start,
                               double span) {
  if (!open_) return;
  const bool xorMode = writeMode_ == WriteMode::kXor;
  if (DrawingBands* b = bands()) {
    b->circle(cx, cy, radius, whole, start, span, colour_, xorMode);
    ++changes_;
    return;
  }
  const RasterRows rows{pixels_.data(), width_, height_, 0, maxY()};
  if (drawCirclePixels(rows, cx, cy, radius, whole, start, span, colour_, xorMode)) ++changes_;
}

void Framebuffer::circle(int x, int y, int radius) { circlePoints(x, y, radius, true, 0, 0); }

void Framebuffer::arc(int x, int y, int start, int end, int radius) {
  const int64_t span = static_cast<int64_t>(end) - start;
  const bool whole = span >= 360 || span <= -360;
  double s = std::fmod(static_cast<double>(start), 360.0);
  if (s < 0) s += 360.0;
  double w = std::fmod(static_cast<double>(span), 360.0);
  if (w < 0) w += 360.0;
  circlePoints(x, y, radius, whole, s, w);
  const double a0 = start / kDegreesPerRadian, a1 = end / kDegreesPerRadian;
  const double r = radius < 0 ? 0 : radius;
  arc_.x = x;
  arc_.y = y;
  arc_.startX = static_cast<int>(std::lround(x + r * std::cos(a0)));
  arc_.startY = static_cast<int>(std::lround(y - r * std::sin(a0)));
  arc_.endX = static_cast<int>(std::lround(x + r * std::cos(a1)));
  arc_.endY = static_cast<int>(std::lround(y - r * std::sin(a1)));
}

void Framebuffer::bar(int left, int top, int right, int bottom) {
  fillBox(left, top, right, bottom, fillColour_);
}

void Framebuffer::fillBox(int left, int top, int right, int bottom, int colour) {
  if (!open_) return;
  int64_t l = std::min(left, right), r = std::max(left, right);
  int64_t t = std::min(top, bottom), b = std::max(top, bottom);
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, maxX());
  b = std::min<int64_t>(b, maxY());
  if (l > r || t > b) return;
  const auto [x0, y0, x1, y1] = std::array<int, 4>{static_cast<int>(l), static_cast<int>(t),
                                                   static_cast<int>(r), static_cast<int>(b)};
  const auto c = static_cast<uint8_t>(colour & (colours_ - 1));
  if (DrawingBands* bands = this->bands()) {
    bands->fill(x0, y0, x1, y1, c);
  } else {
    fillPixels(RasterRows{pixels_.data(), width_, height_, 0, maxY()}, x0, y0, x1, y1, c);
  }
  ++changes_;
}

int32_t Framebuffer::imageSize(int left, int top, int right, int bottom) const {
  const int64_t w = std::llabs(static_cast<int64_t>(right) - left) + 1;
  const int64_t h = std::llabs(static_cast<int64_t>(bottom) - top) + 1;
  // Four screens of the largest mode: anything larger is a fault of the caller.
  constexpr int64_t kLimit = int64_t{4} * 1024 * 768;
  if (w > kLimit || h > kLimit || w * h > kLimit) return -1;
  return static_cast<int32_t>(4 + w * h);
}

bool Framebuffer::getImage(int left, int top, int right, int bottom, Image& image) const {
  sync();
  image = Image();
  if (imageSize(left, top, right, bottom) < 0) return false;
  const int l = std::min(left, right), t = std::min(top, bottom);
  image.width = static_cast<int>(std::llabs(static_cast<int64_t>(right) - left) + 1);
  image.height = static_cast<int>(std::llabs(static_cast<int64_t>(bottom) - top) + 1);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(getPixel(static_cast<int>(static_cast<int64_t>(l) + x),
                                        static_cast<int>(static_cast<int64_t>(t) + y)));
  return true;
}

void Framebuffer::putImage(int left, int top, const Image& image, WriteMode mode) {
  sync();
  if (!open_ || image.pixels.size() != static_cast<size_t>(image.width) * image.height) return;
  for (int y = 0; y < image.height; ++y) {
    const int64_t sy = static_cast<int64_t>(top) + y;
    if (sy < 0 || sy > maxY()) continue;
    for (int x = 0; x < image.width; ++x) {
      const int64_t sx = static_cast<int64_t>(left) + x;
      if (sx < 0 || sx > maxX()) continue;
      uint8_t& p = pixels_[static_cast<size_t>(sy) * width_ + static_cast<size_t>(sx)];
      const uint8_t v = image.pixels[static_cast<size_t>(y) * image.width + x];
      p = mode == WriteMode::kXor ? static_cast<uint8_t>(p ^ v) : v;
    }
  }
  ++changes_;
}

void Framebuffer::setTextStyle(TextDirection direction, int size) {
  textDirection_ = direction;
  textSize_ = size < 1 ? 1 : size;
}

void Framebuffer::setTextJustify(HorizontalJustify horizontal, VerticalJustify vertical) {
  justifyX_ = horizontal;
  justifyY_ = vertical;
}

int Framebuffer::textWidth(std::string_view text) const {
  const int64_t w = int64_t{8} * textSize_ * static_cast<int64_t>(text.size());
  return static_cast<int>(std::min<int64_t>(w, INT32_MAX));
}

int Framebuffer::textHeight(std::string_view) const {
  return static_cast<int>(std::min<int64_t>(int64_t{8} * textSize_, INT32_MAX));
}

void Framebuffer::outTextXY(int x, int y, std::string_view text) {
  sync();
  if (!open_ || text.empty()) return;
  const int64_t m = textSize_;
  const int64_t along = 8 * m * static_cast<int64_t>(text.size()), across = 8 * m;
  const bool vertical = textDirection_ == TextDirection::kVertical;
  const int64_t boxW = vertical ? across : along, boxH = vertical ? along : across;
  int64_t bx = x, by = y;
  if (justifyX_ == HorizontalJustify::kCentre) bx -= boxW / 2;
  if (justifyX_ == HorizontalJustify::kRight) bx -= boxW - 1;
  if (justifyY_ == VerticalJustify::kCentre) by -= boxH / 2;
  if (justifyY_ == VerticalJustify::kBottom) by -= boxH - 1;

  // One font pixel: an m x m square, clipped.
  auto square = [&](int64_t px, int64_t py) {
    const int64_t l = std::max<int64_t>(px, 0), t = std::max<int64_t>(py, 0);
    const int64_t r = std::min<int64_t>(px + m - 1, maxX()), b = std::min<int64_t>(py + m - 1, maxY());
    for (int64_t yy = t; yy <= b; ++yy)
      for (int64_t xx = l; xx <= r; ++xx) plot(static_cast<int>(xx), static_cast<int>(yy));
  };
  for (size_t k = 0; k < text.size(); ++k) {
    // Glyph k's box: left to right, or upward from the bottom.
    const int64_t gx = vertical ? bx : bx + static_cast<int64_t>(k) * 8 * m;
    const int64_t gy = vertical ? by + boxH - static_cast<int64_t>(k + 1) * 8 * m : by;
    if (gx > maxX() || gy > maxY() || gx + 8 * m < 0 || gy + 8 * m < 0) continue;
    const uint8_t* glyph = kFont8x8[static_cast<uint8_t>(text[k])];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (!((glyph[row] >> (7 - col)) & 1)) continue;
        // Vertical: the glyph turned a quarter counter-clockwise, its top to
        // the left and its first column at the bottom.
        if (vertical) square(gx + row * m, gy + (7 - col) * m);
        else square(gx + col * m, gy + row * m);
      }
    }
  }
  ++changes_;
}

void Framebuffer::outText(std::string_view text) {
  outTextXY(cp_.x, cp_.y, text);
  if (textDirection_ == TextDirection::kHorizontal && justifyX_ == HorizontalJustify::kLeft)
    cp_.x = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(cp_.x) + textWidth(text),
                                                 INT32_MIN, INT32_MAX));
}

}  // namespace kestrova
