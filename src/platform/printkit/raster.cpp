#include "platform/printkit/raster.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

namespace {

// The number of dots `pixels` screen pixels take at `factor` thousandths.
int dotCount(int pixels, int factor) {
  if (pixels <= 0 || factor <= 0) return 0;
  int64_t n = static_cast<int64_t>(pixels) * factor / 1000;
  return static_cast<int>(std::min<int64_t>(n, 1 << 24));
}

// Each dot takes the pixel under its centre.
std::vector<int> dotMap(int dots, int pixels, int factor) {
  std::vector<int> map(static_cast<size_t>(dots));
  for (int d = 0; d < dots; ++d) {
    int64_t p = (2 * static_cast<int64_t>(d) + 1) * 1000 / (2 * static_cast<int64_t>(factor));
    map[static_cast<size_t>(d)] = static_cast<int>(std::min<int64_t>(p, pixels - 1));
  }
  return map;
}

uint8_t reverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

}  // namespace

void PixelBitmap::readRow(int y, uint8_t* out) const {
  std::memcpy(out, &pixels[static_cast<size_t>(y) * w], static_cast<size_t>(w));
}

PaperRaster::PaperRaster(const PixelSource& source, int paperColour, int horizontalFactor,
                         int verticalFactor, bool landscape)
    : sourceWidth_(std::max(source.width(), 0)),
      sourceHeight_(std::max(source.height(), 0)),
      landscape_(landscape) {
  ink_.resize(static_cast<size_t>(sourceWidth_) * sourceHeight_);
  std::vector<uint8_t> row(static_cast<size_t>(sourceWidth_));
  for (int y = 0; y < sourceHeight_; ++y) {
    source.readRow(y, row.data());
    uint8_t* ink = &ink_[static_cast<size_t>(y) * sourceWidth_];
    for (int x = 0; x < sourceWidth_; ++x) ink[x] = row[static_cast<size_t>(x)] != paperColour;
  }
  if (!landscape) {
    width_ = dotCount(sourceWidth_, horizontalFactor);
    height_ = dotCount(sourceHeight_, verticalFactor);
    acrossMap_ = dotMap(width_, sourceWidth_, horizontalFactor);
    downMap_ = dotMap(height_, sourceHeight_, verticalFactor);
  } else {
    // The screen's left edge runs along the top of the paper and its bottom
    // edge down the left side: turned a quarter to the left, the print reads
    // as the screen did.
    width_ = dotCount(sourceHeight_, verticalFactor);
    height_ = dotCount(sourceWidth_, horizontalFactor);
    acrossMap_ = dotMap(width_, sourceHeight_, verticalFactor);
    for (int& y : acrossMap_) y = sourceHeight_ - 1 - y;
    downMap_ = dotMap(height_, sourceWidth_, horizontalFactor);
  }
}

void PaperRaster::dotRow(int row, uint8_t* out) const {
  if (row < 0 || row >= height_) {
    std::memset(out, 0, static_cast<size_t>(width_));
    return;
  }
  const int down = downMap_[static_cast<size_t>(row)];
  if (!landscape_) {
    const uint8_t* ink = &ink_[static_cast<size_t>(down) * sourceWidth_];
    for (int x = 0; x < width_; ++x) out[x] = ink[acrossMap_[static_cast<size_t>(x)]];
  } else {
    for (int x = 0; x < width_; ++x)
      out[x] = ink_[static_cast<size_t>(acrossMap_[static_cast<size_t>(x)]) * sourceWidth_ + down];
  }
}

bool PaperRaster::ink(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const int across = acrossMap_[static_cast<size_t>(x)], down = downMap_[static_cast<size_t>(y)];
  return landscape_ ? ink_[static_cast<size_t>(across) * sourceWidth_ + down] != 0
                    : ink_[static_cast<size_t>(down) * sourceWidth_ + across] != 0;
}

uint8_t transformDataByte(const PrinterFields& f, uint8_t value) {
  unsigned b = value;
  if (f.reverseBits) b = reverseBits(static_cast<uint8_t>(b));
  b = f.shiftLeft >= 8 ? 0u : (b << f.shiftLeft) & 0xFFu;
  b |= f.orMask;
  b = (b + f.addValue) & 0xFFu;
  return static_cast<uint8_t>(b);
}

RasterMethod rasterMethodOf(char mode) {
  switch (mode) {
    case 'H': return RasterMethod::kRows;
    case 'P': return RasterMethod::kRowsTrimmed;
    case 'S': return RasterMethod::kRowsPacked;
    default: return RasterMethod::kColumns;
  }
}

RasterEncoder::RasterEncoder(const PaperRaster& raster, const PrinterFields& fields)
    : raster_(raster), fields_(fields), method_(rasterMethodOf(fields.graphicsMode)) {
  dotsPerByte_ = (fields.dotsPerByte >= 1 && fields.dotsPerByte <= 8) ? fields.dotsPerByte : 8;
  const int perPass = std::max(fields.dotsPerPass, 1);
  passRows_ = (fields.bandDots >= 1 && fields.bandDots <= perPass) ? fields.bandDots : perPass;
  bytesPerColumn_ = (perPass + dotsPerByte_ - 1) / dotsPerByte_;
  row_.resize(static_cast<size_t>(raster.width()));
  if (method_ == RasterMethod::kColumns) {
    passes_ = fields.passCount;
    const int64_t bandRows = static_cast<int64_t>(passRows_) * passes_;
    lines_ = static_cast<int32_t>((raster.height() + bandRows - 1) / bandRows * passes_);
  } else {
    lines_ = raster.height();
  }
}

void RasterEncoder::encode(int32_t index, RasterLine& line) {
  const int width = raster_.width();
  line.data.clear();
  PlaceholderValues& v = line.values;
  v = PlaceholderValues{};
  v.lines = lines_;
  v.lineNumber = index;
  v.horizontalDpi = fields_.horizontalDpi;
  v.verticalDpi = fields_.verticalDpi;
  v.passes = method_ == RasterMethod::kColumns ? passes_ : 1;
  const int step = fields_.verticalStep > 0 ? fields_.verticalStep : 1;

  if (method_ == RasterMethod::kColumns) {
    const int band = index / passes_, pass = index % passes_;
    const int top = band * passRows_ * passes_ + pass;
    line.data.assign(static_cast<size_t>(width) * bytesPerColumn_, 0);
    int carried = 0;
    for (int k = 0; k < passRows_; ++k) {
      const int row = top + k * passes_;
      if (row >= raster_.height()) break;
      ++carried;
      raster_.dotRow(row, row_.data());
      const size_t byteInColumn = static_cast<size_t>(k / dotsPerByte_);
      const uint8_t bit = static_cast<uint8_t>(1u << (dotsPerByte_ - 1 - k % dotsPerByte_));
      for (int x = 0; x < width; ++x)
        if (row_[static_cast<size_t>(x)])
          line.data[static_cast<size_t>(x) * bytesPerColumn_ + byteInColumn] |= bit;
    }
    for (uint8_t& b : line.data) b = transformDataByte(fields_, b);
    v.columns = width;
    v.bytesPerLine = static_cast<int32_t>(line.data.size());
    v.passLines = carried;
    v.y = top * step;
    return;
  }

  raster_.dotRow(index, row_.data());
  const int bytes = (width + dotsPerByte_ - 1) / dotsPerByte_;
  std::vector<uint8_t>& raw = line.data;
  raw.assign(static_cast<size_t>(bytes), 0);
  for (int x = 0; x < width; ++x)
    if (row_[static_cast<size_t>(x)])
      raw[static_cast<size_t>(x / dotsPerByte_)] |=
          static_cast<uint8_t>(1u << (dotsPerByte_ - 1 - x % dotsPerByte_));
  int kept = bytes;
  if (method_ != RasterMethod::kRows)
    while (kept > 0 && raw[static_cast<size_t>(kept - 1)] == 0) --kept;
  raw.resize(static_cast<size_t>(kept));
  for (uint8_t& b : raw) b = transformDataByte(fields_, b);
  if (method_ == RasterMethod::kRowsPacked) {
    std::vector<uint8_t> packed;
    packBits(raw.data(), raw.size(), packed);
    raw.swap(packed);
  }
  v.columns = std::min(width, kept * dotsPerByte_);
  v.bytesPerLine = static_cast<int32_t>(raw.size());
  v.passLines = 1;
  v.y = index * step;
}

void packBits(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    // A run of two or more equal bytes is worth a repeat.
    size_t run = 1;
    while (i + run < size && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i, count = 0;
    while (i < size && count < 128) {
      if (i + 1 < size && in[i + 1] == in[i]) break;
      ++i;
      ++count;
    }
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), in + start, in + start + count);
  }
}

}  // namespace kestrova
