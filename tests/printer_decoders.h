// Independent readers of printer output for the print tests: they turn the
// bytes an Epson ESC/P dot-matrix printer or an HP PCL printer would take
// back into the dots it would put on paper, and a record builder for printer
// definitions. They share nothing with the print kit but the record layout.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrova::test {

// Dots on paper: 1 = ink.
struct DotPage {
  int width = 0, height = 0;
  std::vector<uint8_t> dots;
  void set(int x, int y) {
    if (x < 0 || y < 0) return;
    if (x >= width || y >= height) {
      int nw = std::max(width, x + 1), nh = std::max(height, y + 1);
      std::vector<uint8_t> grown(static_cast<size_t>(nw) * nh, 0);
      for (int r = 0; r < height; ++r)
        std::memcpy(&grown[static_cast<size_t>(r) * nw], &dots[static_cast<size_t>(r) * width],
                    static_cast<size_t>(width));
      dots.swap(grown);
      width = nw;
      height = nh;
    }
    dots[static_cast<size_t>(y) * width + x] = 1;
  }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dots[static_cast<size_t>(y) * width + x];
  }
};

// What an ESC/P printer does with `bytes`: column graphics (ESC K, L, Y, Z
// and ESC *; in ESC Y, ESC Z and ESC * 2, 3, 40, 72 a pin cannot fire in two
// neighbouring columns, so the second of two such dots is not printed), line spacing (ESC 3 n in 1/`spacingUnit` inch, ESC 2 = 1/6
// inch), ESC J, CR, LF, FF. Rows are counted in dots of `verticalDpi`. Sets
// `error` for a byte it does not expect.
inline DotPage decodeEscP(const std::vector<uint8_t>& b, int verticalDpi, int spacingUnit,
                          std::string* error = nullptr) {
  DotPage page;
  int x = 0;
  double y = 0;
  double spacing = 1.0 / 6;  // inches
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    if (error && error->empty()) *error = what + " at byte " + std::to_string(i);
  };
  auto need = [&](size_t n) { return i + n <= b.size(); };
  while (i < b.size()) {
    uint8_t c = b[i++];
    if (c == 13) {
      x = 0;
    } else if (c == 10) {
      y += spacing * verticalDpi;
    } else if (c == 12) {
      // form feed: the page ends here
    } else if (c == 27) {
      if (!need(1)) return fail("short escape"), page;
      uint8_t cmd = b[i++];
      if (cmd == '@') {
        spacing = 1.0 / 6;
      } else if (cmd == '2') {
        spacing = 1.0 / 6;
      } else if (cmd == '3') {
        if (!need(1)) return fail("short ESC 3"), page;
        spacing = static_cast<double>(b[i++]) / spacingUnit;
      } else if (cmd == 'J') {
        if (!need(1)) return fail("short ESC J"), page;
        y += static_cast<double>(b[i++]) / spacingUnit * verticalDpi;
      } else if (cmd == 'K' || cmd == 'L' || cmd == 'Y' || cmd == 'Z' || cmd == '*') {
        int bytesPerColumn = 1;
        bool noAdjacent = cmd == 'Y' || cmd == 'Z';
        if (cmd == '*') {
          if (!need(1)) return fail("short ESC *"), page;
          const uint8_t m = b[i++];
          bytesPerColumn = m >= 32 ? 3 : 1;
          noAdjacent = m == 2 || m == 3 || m == 40 || m == 72;
        }
        if (!need(2)) return fail("short graphics count"), page;
        int columns = b[i] | (b[i + 1] << 8);
        i += 2;
        if (!need(static_cast<size_t>(columns) * bytesPerColumn))
          return fail("graphics data cut short"), page;
        const int top = static_cast<int>(y + 0.5);
        std::vector<uint8_t> fired(static_cast<size_t>(bytesPerColumn), 0);
        for (int col = 0; col < columns; ++col, ++x)
          for (int k = 0; k < bytesPerColumn; ++k) {
            uint8_t d = b[i++];
            if (noAdjacent) d &= static_cast<uint8_t>(~fired[static_cast<size_t>(k)]);
            fired[static_cast<size_t>(k)] = d;
            for (int bit = 0; bit < 8; ++bit)
              if (d & (0x80 >> bit)) page.set(x, top + k * 8 + bit);
          }
      } else {
        fail("unknown escape " + std::to_string(cmd));
      }
    } else {
      fail("text byte " + std::to_string(c));
    }
  }
  return page;
}

// What a PCL printer does with `bytes`: reset, raster start and end, raster
// resolution, compression methods 0 and 2, transfer of raster data (ESC*b#W),
// Y offset (ESC*b#Y), form feed. Every other PCL command is read and skipped.
inline DotPage decodePcl(const std::vector<uint8_t>& b, std::string* error = nullptr) {
  DotPage page;
  int row = 0, compression = 0;
  bool raster = false;
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    if (error && error->empty()) *error = what + " at byte " + std::to_string(i);
  };
  while (i < b.size()) {
    uint8_t c = b[i++];
    if (c == 12) continue;
    if (c != 27) {
      fail("text byte " + std::to_string(c));
      continue;
    }
    if (i >= b.size()) return fail("short escape"), page;
    uint8_t p = b[i++];
    if (p == 'E') {
      compression = 0;
      raster = false;
      continue;
    }
    if (p < 0x21 || p > 0x2F || i >= b.size()) {
      fail("two-character escape " + std::to_string(p));
      continue;
    }
    uint8_t group = b[i++];
    for (;;) {
      std::string value;
      while (i < b.size() && (std::isdigit(b[i]) || b[i] == '-' || b[i] == '+' || b[i] == '.'))
        value.push_back(static_cast<char>(b[i++]));
      if (i >= b.size()) return fail("unended parameter"), page;
      uint8_t term = b[i++];
      const bool last = term >= 'A' && term <= 'Z';
      const char t = static_cast<char>(last ? term : term - 32);
      const int n = value.empty() ? 0 : std::atoi(value.c_str());
      if (p == '*' && group == 'r' && t == 'A') {
        raster = true;
      } else if (p == '*' && group == 'r' && (t == 'B' || t == 'C')) {
        raster = false;
      } else if (p == '*' && group == 'b' && t == 'M') {
        compression = n;
      } else if (p == '*' && group == 'b' && t == 'Y') {
        row += n;
      } else if (p == '*' && group == 'b' && t == 'W') {
        if (i + static_cast<size_t>(n) > b.size()) return fail("raster data cut short"), page;
        if (!raster) fail("raster data outside raster graphics");
        std::vector<uint8_t> data;
        if (compression == 0) {
          data.assign(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i) + n);
        } else if (compression == 2) {
          size_t j = i, end = i + static_cast<size_t>(n);
          while (j < end) {
            int8_t k = static_cast<int8_t>(b[j++]);
            if (k >= 0) {
              for (int m = 0; m <= k && j < end; ++m) data.push_back(b[j++]);
            } else if (k != -128) {
              if (j < end) data.insert(data.end(), static_cast<size_t>(1 - k), b[j++]);
            }
          }
        } else {
          fail("compression " + std::to_string(compression));
        }
        i += static_cast<size_t>(n);
        for (size_t k = 0; k < data.size(); ++k)
          for (int bit = 0; bit < 8; ++bit)
            if (data[k] & (0x80 >> bit)) page.set(static_cast<int>(k * 8) + bit, row);
        ++row;
      }
      if (last) break;
    }
  }
  return page;
}

// A printer definition built field by field, for tests.
inline std::vector<uint8_t> printerRecord(const std::string& name, char mode, int dotsPerByte,
                                          int dotsPerPass, int bandDots, int hDpi, int vDpi,
                                          int verticalStep,
                                          const std::vector<std::string>& sequences) {
  std::vector<uint8_t> r(444, 0);
  std::string padded = name;
  padded.resize(24, ' ');
  std::memcpy(&r[0], padded.data(), 24);
  std::memcpy(&r[25], padded.data(), 24);
  r[56] = static_cast<uint8_t>(mode);
  r[57] = static_cast<uint8_t>(dotsPerByte);
  r[58] = static_cast<uint8_t>(dotsPerPass);
  r[59] = static_cast<uint8_t>(bandDots);
  auto put16 = [&](size_t off, int v) {
    r[off] = static_cast<uint8_t>(v & 0xFF);
    r[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  put16(60, hDpi);
  put16(62, vDpi);
  put16(66, verticalStep);
  size_t at = 0;
  for (size_t s = 0; s < 11; ++s) {
    put16(70 + 2 * s, static_cast<int>(at));
    const std::string seq = s < sequences.size() ? sequences[s] : std::string();
    for (char ch : seq) r[92 + at++] = static_cast<uint8_t>(ch);
    r[92 + at++] = 255;
  }
  return r;
}

}  // namespace kestrova::test
