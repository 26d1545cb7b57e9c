// PNG files of the graphics screen through libpng: the framebuffer written as
// a palette image, through a temporary file that takes the name only when it
// is complete; and PNG files read back as RGB (golden images in tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/framebuffer.h"

namespace kestrova {

// Writes the framebuffer to `path`. 1 on success, 0 on failure (errno or the
// PNG library said why); on failure an earlier file at `path` is left alone.
int writePng(const Framebuffer& framebuffer, const std::string& path);

// The framebuffer as the bytes of a PNG file, compressed for speed rather
// than size (frames sent to a terminal); "" when it cannot be encoded.
std::string pngBytes(const Framebuffer& framebuffer);

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row by row, three bytes a pixel
  bool operator==(const RgbImage&) const = default;
};

// The framebuffer's pixels through its palette.
RgbImage framebufferRgb(const Framebuffer& framebuffer);
// Reads any PNG into 8-bit RGB (alpha dropped). False when it cannot be read
// or is not a PNG; the image is then empty.
bool readPng(const std::string& path, RgbImage& image);

}  // namespace kestrova
