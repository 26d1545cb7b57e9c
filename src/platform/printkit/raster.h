// The picture as the paper takes it: a snapshot of the screen's pixels, scaled
// by the two factors (thousandths of a printer dot per screen pixel), turned
// for landscape, with the paper colour left white; and the encoders that turn
// its dot rows into the graphics data of each raster method.
//
// Raster methods by graphics mode letter:
//   V, D, F and any other letter  column graphics in one pass (ESC/P 9-pin and
//            24-pin dot matrix): a raster line is a band of dot rows; each column
//            of the band is sent top to bottom in dotsPerPass / dotsPerByte bytes,
//            the top dot in the highest bit;
//   C, Q     the same column graphics in four interleaved passes: a band covers
//            four times the rows of a pass and pass p carries its rows p, p+4, ...;
//   H        row raster (HP PCL): a raster line is one dot row, left dot in the
//            highest bit, the whole width;
//   P        row raster with the blank bytes at the right end of each row left off;
//   S        row raster, trailing blanks left off, packed with PackBits (PCL
//            compression method 2).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/printkit/printer_definition.h"

namespace kestrova {

// Called as a print goes on with the raster lines done and their total;
// returns 1 to stop the print, 0 to go on.
using PrintProgress = std::function<int(int32_t done, int32_t total)>;

// What the kit prints from: a picture of colour indexes, read row by row.
struct PixelSource {
  virtual ~PixelSource() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Copies row `y` (0 = top), width() colour indexes, into `out`.
  virtual void readRow(int y, uint8_t* out) const = 0;
};

// A plain bitmap of colour indexes (tests, fixtures, the spooler's input).
struct PixelBitmap : PixelSource {
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;  // row by row
  PixelBitmap() = default;
  PixelBitmap(int width, int height, uint8_t fill = 0)
      : w(width), h(height), pixels(static_cast<size_t>(width) * height, fill) {}
  int width() const override { return w; }
  int height() const override { return h; }
  void readRow(int y, uint8_t* out) const override;
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }
};

// The scaled, turned picture. Dot rows are computed on demand, so a large
// scale costs time, never memory beyond one row.
class PaperRaster {
 public:
  // Takes a snapshot of `source` (later drawing on the screen does not reach
  // the paper). Factors below 1 give an empty picture.
  PaperRaster(const PixelSource& source, int paperColour, int horizontalFactor,
              int verticalFactor, bool landscape);

  int width() const { return width_; }    // dots across the paper
  int height() const { return height_; }  // dot rows down the paper

  // Dot row `row` (0 = top): width() bytes, 1 = ink, 0 = paper. Rows outside
  // the picture are blank.
  void dotRow(int row, uint8_t* out) const;

  // The screen pixel a dot comes from (tests and the spooler).
  bool ink(int x, int y) const;

 private:
  int sourceWidth_ = 0, sourceHeight_ = 0;
  std::vector<uint8_t> ink_;  // 1 where the screen is not paper, row by row
  bool landscape_ = false;
  int width_ = 0, height_ = 0;
  std::vector<int> acrossMap_;  // paper column -> screen x (portrait) or y (landscape)
  std::vector<int> downMap_;    // paper row -> screen y (portrait) or x (landscape)
};

// The byte transforms of a definition applied to one data byte: bit reversal,
// shift, mask, add, in that order.
uint8_t transformDataByte(const PrinterFields& fields, uint8_t value);

// How a method lays out its raster lines.
enum class RasterMethod { kColumns, kRows, kRowsTrimmed, kRowsPacked };
RasterMethod rasterMethodOf(char graphicsMode);

// One raster line as the encoder makes it: the data bytes (transformed,
// doubled bytes not yet doubled) and its placeholder values.
struct RasterLine {
  std::vector<uint8_t> data;
  PlaceholderValues values;
};

// Walks the raster lines of `raster` for a definition's fields.
class RasterEncoder {
 public:
  RasterEncoder(const PaperRaster& raster, const PrinterFields& fields);
  int32_t lineCount() const { return lines_; }
  // Fills `line` with raster line `index` (0 .. lineCount() - 1).
  void encode(int32_t index, RasterLine& line);

 private:
  const PaperRaster& raster_;
  const PrinterFields& fields_;
  RasterMethod method_;
  int dotsPerByte_ = 8;
  int passRows_ = 8;        // picture rows one pass carries
  int bytesPerColumn_ = 1;  // data bytes per column of a pass
  int passes_ = 1;
  int32_t lines_ = 0;
  std::vector<uint8_t> row_;
};

// PackBits (PCL compression method 2) of `in`, appended to `out`.
void packBits(const uint8_t* in, size_t size, std::vector<uint8_t>& out);

}  // namespace kestrova
