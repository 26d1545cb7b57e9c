// The graphics screen as the print kit reads it.
#pragma once

#include <cstring>

#include "platform/graphics/framebuffer.h"
#include "platform/printkit/raster.h"

namespace kestrova {

struct FramebufferPixels : PixelSource {
  const Framebuffer& screen;
  explicit FramebufferPixels(const Framebuffer& fb) : screen(fb) {}
  int width() const override { return screen.isOpen() ? screen.width() : 0; }
  int height() const override { return screen.isOpen() ? screen.height() : 0; }
  void readRow(int y, uint8_t* out) const override {
    std::memcpy(out, screen.pixels() + static_cast<size_t>(y) * screen.width(),
                static_cast<size_t>(screen.width()));
  }
};

}  // namespace kestrova
