#include "platform/graphics/png_file.h"

#include "platform/graphics/png_functions.h"

#include <csetjmp>
#include <cstdio>

#include "platform/system/temp_output.h"

namespace kestrova {

namespace {

void pngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// Where the encoded bytes go: a file, or a string in memory.
struct PngSink {
  FILE* file = nullptr;
  std::string* bytes = nullptr;
};

void writeData(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->bytes != nullptr) sink->bytes->append(reinterpret_cast<const char*>(data), length);
  else if (std::fwrite(data, 1, length, sink->file) != length) png_error(png, "write failed");
}

void flushData(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->file != nullptr) std::fflush(sink->file);
}

// The libpng part, apart so that nothing with a destructor lives across the
// longjmp of an error.
bool writeRows(PngSink& sink, const Framebuffer& fb, int compression) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, writeData, flushData);
  if (compression >= 0) png_set_compression_level(png, compression);
  const int colours = fb.maxColor() + 1;
  png_set_IHDR(png, info, static_cast<png_uint_32>(fb.width()), static_cast<png_uint_32>(fb.height()),
               8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < colours; ++i)
    palette[i] = {fb.palette()[i].r, fb.palette()[i].g, fb.palette()[i].b};
  png_set_PLTE(png, info, palette, colours);
  png_write_info(png, info);
  for (int y = 0; y < fb.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(fb.pixels() + static_cast<size_t>(y) * fb.width()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int writePng(const Framebuffer& framebuffer, const std::string& path) {
  if (!framebuffer.isOpen() || !loadPng()) return 0;
  TempOutput out;
  if (!openTempOutput(out, path, 0666)) return 0;
  PngSink sink;
  sink.file = out.stream;
  if (!writeRows(sink, framebuffer, -1)) {
    discardTempOutput(out);
    return 0;
  }
  return commitTempOutput(out) ? 1 : 0;
}

std::string pngBytes(const Framebuffer& framebuffer) {
  std::string bytes;
  if (!framebuffer.isOpen() || !loadPng()) return bytes;
  PngSink sink;
  sink.bytes = &bytes;
  if (!writeRows(sink, framebuffer, 1)) bytes.clear();
  return bytes;
}

RgbImage framebufferRgb(const Framebuffer& framebuffer) {
  RgbImage image;
  image.width = framebuffer.width();
  image.height = framebuffer.height();
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  const Rgb* pal = framebuffer.palette();
  const uint8_t* p = framebuffer.pixels();
  for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
    image.rgb[3 * i] = pal[p[i]].r;
    image.rgb[3 * i + 1] = pal[p[i]].g;
    image.rgb[3 * i + 2] = pal[p[i]].b;
  }
  return image;
}

bool readPng(const std::string& path, RgbImage& image) {
  image = RgbImage();
  if (!loadPng()) return false;
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&pi, path.c_str())) return false;
  pi.format = PNG_FORMAT_RGB;
  // Bounded: a hostile header must not ask for gigabytes.
  if (pi.width == 0 || pi.height == 0 || pi.width > 16384 || pi.height > 16384) {
    png_image_free(&pi);
    return false;
  }
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(pi));
  if (!png_image_finish_read(&pi, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&pi);
    return false;
  }
  image.width = static_cast<int>(pi.width);
  image.height = static_cast<int>(pi.height);
  image.rgb = std::move(rgb);
  return true;
}

}  // namespace kestrova
