#include "platform/printkit/spooler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics/png_functions.h"

#ifdef KESTROVA_HAVE_CUPS
#include "platform/printkit/cups_functions.h"
#endif

namespace kestrova {

namespace {

struct CupsService : SpoolerService {
  bool reachable(const std::string& queue) override {
#ifdef KESTROVA_HAVE_CUPS
    if (!loadCups()) return false;
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(), nullptr);
    if (dest == nullptr) return false;
    cupsFreeDests(1, dest);
    return true;
#else
    (void)queue;
    return false;
#endif
  }
  bool submit(const std::string& queue, const std::string& path, int ppi) override {
#ifdef KESTROVA_HAVE_CUPS
    if (!loadCups()) return false;
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(), nullptr);
    if (dest == nullptr) return false;
    cups_option_t* options = nullptr;
    int count = cupsAddOption("ppi", std::to_string(ppi).c_str(), 0, &options);
    const int job = cupsPrintFile(dest->name, path.c_str(), "Kestrova screen dump", count, options);
    cupsFreeOptions(count, options);
    cupsFreeDests(1, dest);
    return job > 0;
#else
    (void)queue, (void)path, (void)ppi;
    return false;
#endif
  }
};

CupsService cups;
SpoolerService* service = &cups;

struct PngWriter {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

// Writes the rows; -1 on any libpng or file error, 0 when stopped, 1 when whole.
// Every buffer is the caller's: libpng leaves by longjmp, past any destructor.
int writeRows(PngWriter& w, const PaperRaster& raster, int dpi, int rows,
              const std::vector<int>& sourceRow, const PrintProgress& progress,
              std::vector<uint8_t>& dots, std::vector<png_byte>& packed) {
  if (setjmp(png_jmpbuf(w.png))) return -1;
  png_init_io(w.png, w.file);
  const int width = raster.width();
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const png_uint_32 perMetre = static_cast<png_uint_32>(dpi * 10000.0 / 254.0 + 0.5);
  png_set_pHYs(w.png, w.info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(w.png, w.info);
  int last = -1;
  for (int j = 0; j < rows; ++j) {
    if (sourceRow[static_cast<size_t>(j)] != last) {
      last = sourceRow[static_cast<size_t>(j)];
      raster.dotRow(last, dots.data());
      // One bit per pixel, 1 = white paper.
      std::fill(packed.begin(), packed.end(), 0xFF);
      for (int x = 0; x < width; ++x)
        if (dots[static_cast<size_t>(x)])
          packed[static_cast<size_t>(x / 8)] &= static_cast<png_byte>(~(0x80u >> (x % 8)));
    }
    png_write_row(w.png, packed.data());
    if (progress && progress(j + 1, rows) == 1) return 0;
  }
  png_write_end(w.png, w.info);
  return 1;
}

}  // namespace

std::string spoolerQueueFromEnvironment() {
  const char* q = std::getenv("KESTROVA_PRINTER");
  return q != nullptr ? std::string(q) : std::string();
}

bool spoolerReachable(const std::string& queue) { return service->reachable(queue); }

int writeSpoolerImage(const PaperRaster& raster, int horizontalDpi, int verticalDpi,
                      const PrintProgress& progress, std::string& path) {
  discardSpoolerImage(path);
  if (!loadPng()) return -1;
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                     "/kestrova-dump-XXXXXX.png";
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) return -1;
  path = name;
  PngWriter w;
  w.file = fdopen(fd, "wb");
  if (w.file == nullptr) {
    close(fd);
    return -1;
  }
  if (progress && progress(0, 1) == 1) return 0;
  if (raster.width() <= 0 || raster.height() <= 0 || horizontalDpi <= 0 || verticalDpi <= 0)
    return -1;
  // Square pixels at the horizontal resolution.
  const int64_t rows64 = static_cast<int64_t>(raster.height()) * horizontalDpi / verticalDpi;
  if (rows64 < 1 || rows64 > (1 << 24)) return -1;
  const int rows = static_cast<int>(rows64);
  std::vector<int> sourceRow(static_cast<size_t>(rows));
  for (int j = 0; j < rows; ++j)
    sourceRow[static_cast<size_t>(j)] =
        static_cast<int>(static_cast<int64_t>(j) * verticalDpi / horizontalDpi);
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (w.png == nullptr) return -1;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return -1;
  std::vector<uint8_t> dots(static_cast<size_t>(raster.width()));
  std::vector<png_byte> packed(static_cast<size_t>((raster.width() + 7) / 8));
  int result = writeRows(w, raster, horizontalDpi, rows, sourceRow, progress, dots, packed);
  FILE* f = w.file;
  w.file = nullptr;
  if (std::fclose(f) != 0 && result == 1) result = -1;
  return result;
}

bool submitSpoolerImage(const std::string& queue, const std::string& path, int ppi) {
  return !path.empty() && service->submit(queue, path, ppi);
}

void discardSpoolerImage(std::string& path) {
  if (!path.empty()) unlink(path.c_str());
  path.clear();
}

SpoolerService* setSpoolerService(SpoolerService* s) {
  SpoolerService* old = service;
  service = s != nullptr ? s : &cups;
  return old;
}

}  // namespace kestrova
