// Realistic HPGL for benchmarks: drawings of polylines (absolute and relative),
// pen and line-type changes, labels, circles and polyline-encoded blocks, made
// reproducibly from a seed so that benchmarks of the reader and of the
// translation measure the same kind of plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace kestrova::bench {

// One PE number in base 64 (or 32), least significant digit first, the sign in
// the lowest bit; what the PE decoder reads back as `value` with no fractional bits.
inline void appendPeNumber(std::string& out, int32_t value, int base = 64) {
  const uint32_t magnitude =
      value >= 0 ? static_cast<uint32_t>(value) : 0u - static_cast<uint32_t>(value);
  uint32_t v = magnitude << 1 | (value < 0 ? 1u : 0u);
  const uint32_t b = static_cast<uint32_t>(base);
  while (v >= b) {
    out += static_cast<char>(63 + v % b);
    v /= b;
  }
  out += static_cast<char>((base == 64 ? 191 : 95) + v);
}

// Counts of what generateHpgl wrote.
struct HpglMix {
  std::size_t pairs = 0;    // plain coordinate pairs
  std::size_t pePairs = 0;  // pairs inside PE blocks
  std::size_t peBlocks = 0;
  std::size_t labels = 0;
};

// Appends plot commands to `out` until it holds at least `targetBytes`.
inline HpglMix generateHpgl(std::string& out, std::size_t targetBytes, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  static const char* const kWords[] = {"Kestrova",   "SECTION A-A", "scale 1:50", "Rev. 3",
                                       "north wall", "DETAIL 7",    "42.5 mm",    "gear, 24 teeth"};
  HpglMix mix;
  char buf[64];
  out.reserve(out.size() + targetBytes + 4096);
  out += "IN;IP250,596,10250,7796;SC0,10000,0,7500;SP1;\r\n";
  while (out.size() < targetBytes) {
    switch (uniform(0, 19)) {
      case 0:
        std::snprintf(buf, sizeof buf, "SP%d;", uniform(1, 8));
        out += buf;
        break;
      case 1:
        if (uniform(0, 1)) {
          out += "LT;";
        } else {
          std::snprintf(buf, sizeof buf, "LT%d,%d;", uniform(1, 6), uniform(1, 5));
          out += buf;
        }
        break;
      case 2: {
        std::snprintf(buf, sizeof buf, "PU;PA%d,%d;LB", uniform(0, 10000), uniform(0, 7500));
        out += buf;
        out += kWords[uniform(0, 7)];
        out += "\x03\r\n";
        ++mix.labels;
        break;
      }
      case 3:
        std::snprintf(buf, sizeof buf, "PU;PA%d,%d;CI%d;", uniform(500, 9500), uniform(500, 7000),
                      uniform(20, 800));
        out += buf;
        break;
      case 4:
      case 5: {
        // A PE block: pen, an absolute start with the pen up, relative steps.
        out += "PE:";
        appendPeNumber(out, uniform(1, 8));
        out += "<=";
        appendPeNumber(out, uniform(0, 10000));
        appendPeNumber(out, uniform(0, 7500));
        int n = uniform(20, 120);
        for (int i = 0; i < n; ++i) {
          appendPeNumber(out, uniform(-400, 400));
          appendPeNumber(out, uniform(-400, 400));
        }
        out += ";\r\n";
        mix.pePairs += static_cast<std::size_t>(n) + 1;
        ++mix.peBlocks;
        break;
      }
      case 6: {
        // Relative steps.
        std::snprintf(buf, sizeof buf, "PU;PA%d,%d;PD;PR", uniform(0, 10000), uniform(0, 7500));
        out += buf;
        int n = uniform(5, 40);
        for (int i = 0; i < n; ++i) {
          std::snprintf(buf, sizeof buf, "%s%d,%d", i ? "," : "", uniform(-300, 300),
                        uniform(-300, 300));
          out += buf;
        }
        out += ";PA;\r\n";
        mix.pairs += static_cast<std::size_t>(n) + 1;
        break;
      }
      default: {
        // The bulk of a plot: absolute polylines, now and then with decimals.
        std::snprintf(buf, sizeof buf, "PU;PA%d,%d;PD;PA", uniform(0, 10000), uniform(0, 7500));
        out += buf;
        int n = uniform(10, 80);
        bool decimals = uniform(0, 9) == 0;
        for (int i = 0; i < n; ++i) {
          if (decimals) {
            std::snprintf(buf, sizeof buf, "%s%d.%02d,%d.%d", i ? "," : "", uniform(0, 10000),
                          uniform(0, 99), uniform(0, 7500), uniform(0, 9));
          } else {
            std::snprintf(buf, sizeof buf, "%s%d,%d", i ? "," : "", uniform(0, 10000),
                          uniform(0, 7500));
          }
          out += buf;
        }
        out += ";\r\n";
        mix.pairs += static_cast<std::size_t>(n) + 1;
        break;
      }
    }
  }
  out += "PU;SP0;\r\n";
  return mix;
}

// Writes a generated plot of at least `targetBytes` to `path`; true on success.
inline bool writeHpglFile(const std::string& path, std::size_t targetBytes, uint32_t seed,
                          HpglMix* mix = nullptr) {
  std::string text;
  HpglMix m = generateHpgl(text, targetBytes, seed);
  if (mix != nullptr) *mix = m;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// The fills drawing (a real program's plot: pstoedit's HP-GL of a drawing of
// overlapping filled shapes and lettering, made by the build) repeated in
// place until the file holds at least `targetBytes`: its set-up line once,
// then its body again and again, so that every copy is drawn and filled where
// the first is, then its closing line. False when the drawing is missing
// (pstoedit not installed) or the file cannot be written.
#ifdef KESTROVA_FILLS_DRAWING
inline bool writeFillsFile(const std::string& path, std::size_t targetBytes) {
  std::string drawing;
  if (FILE* in = std::fopen(KESTROVA_FILLS_DRAWING, "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) drawing.append(buffer, n);
    std::fclose(in);
  }
  const std::size_t split = drawing.find('\n');
  if (split == std::string::npos) return false;
  // The closing line (pen put away, page advance) once, at the end: every
  // copy on the one sheet, as a peer that starts a page for every PG (hp2xx,
  // which fails on its second) can read too.
  std::size_t close = drawing.size() - (drawing.back() == '\n' ? 1 : 0);
  close = drawing.rfind('\n', close - 1);
  if (close == std::string::npos || close < split) close = drawing.size() - 1;
  std::string text = drawing.substr(0, split + 1);
  const std::string body = drawing.substr(split + 1, close - split);
  while (text.size() < targetBytes) text += body;
  text += drawing.substr(close + 1);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written;
}
#endif

}  // namespace kestrova::bench
