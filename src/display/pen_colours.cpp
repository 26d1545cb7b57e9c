#include "display/pen_colours.h"

#include <algorithm>
#include <cmath>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/view_guides.h"
#include "plotlang/interpreter_state.h"

namespace kestrova {

namespace {

struct PenColour {
  bool set = false;
  double r = 0, g = 0, b = 0;
};
PenColour plotColours[256];
int paletteSize = 0;        // NP's pens, or the PCL palette's; 0: none set
bool paletteFixed = false;  // simple colour's palette
bool pclChanged = false;

double channel(double c) {
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

double contrast(double la, double lb) {
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kLegible = 3.0;

// The hue in degrees (0 red, 120 green, 240 blue) of a colour that has one.
double hue(double r, double g, double b) {
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), c = hi - lo;
  if (c <= 0.0) return 0.0;
  double h;
  if (hi == r) {
    h = std::fmod((g - b) / c, 6.0);
  } else if (hi == g) {
    h = (b - r) / c + 2.0;
  } else {
    h = (r - g) / c + 4.0;
  }
  h *= 60.0;
  return h < 0.0 ? h + 360.0 : h;
}

// The screen's colour nearest to (r, g, b) among those that stand out from
// the background (all of them when `legibleOnly` is false).
int nearestColour(double r, double g, double b, bool legibleOnly) {
  const Framebuffer& fb = graphicsScreen();
  const int colours = fb.isOpen() ? fb.maxColor() + 1 : 16;
  const Rgb* pal = standardPalette();
  const Rgb& bg = pal[screenBackground()];
  const double lbg = luminance(bg.r, bg.g, bg.b);
  int best = -1;
  double bestDistance = 0.0;
  for (int i = 0; i < colours; ++i) {
    const Rgb& c = pal[i];
    if (legibleOnly && contrast(luminance(c.r, c.g, c.b), lbg) < kLegible) continue;
    double d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
    // A lifted colour keeps its kind: a grey stays a grey (not brown), a
    // colour keeps about its strength.
    if (legibleOnly) {
      const double chroma = std::max({r, g, b}) - std::min({r, g, b});
      const double other = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
      d += (chroma - other) * (chroma - other);
      if (chroma > 30.0 && other > 30.0) {
        double turn = std::abs(hue(r, g, b) - hue(c.r, c.g, c.b));
        turn = std::min(turn, 360.0 - turn);
        d += 20.0 * turn * turn;
      }
    }
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best < 0 ? 15 : best;
}

// A colour that does not stand out from the background, lifted (or, on a
// light background, darkened) until it does, then the screen's nearest
// legible colour to that.
int legibleFor(double r, double g, double b) {
  const Rgb& bg = standardPalette()[screenBackground()];
  const double lbg = luminance(bg.r, bg.g, bg.b);
  if (contrast(luminance(r, g, b), lbg) >= kLegible) return -1;
  const double toward = lbg < 0.18 ? 255.0 : 0.0;
  for (int step = 1; step <= 20; ++step) {
    const double t = step / 20.0;
    const double nr = r + (toward - r) * t, ng = g + (toward - g) * t, nb = b + (toward - b) * t;
    if (contrast(luminance(nr, ng, nb), lbg) >= kLegible) return nearestColour(nr, ng, nb, true);
  }
  return nearestColour(toward, toward, toward, true);
}

}  // namespace

void resetPlotPenColours() {
  for (PenColour& c : plotColours) c = PenColour{};
  paletteSize = 0;
  paletteFixed = false;
}

namespace {

class PlotPclPalette final : public PclPalette {
 public:
  void defaultPalette() override {
    resetPlotPenColours();
    pclChanged = true;
  }
  void createPalette(int size, const PaletteColour* colours, bool fixed) override {
    resetPlotPenColours();
    paletteSize = std::clamp(size, 0, 256);
    paletteFixed = fixed;
    for (int p = 0; p < paletteSize; ++p)
      plotColours[p] = PenColour{true, colours[p].r, colours[p].g, colours[p].b};
    pclChanged = true;
  }
  void assignColour(int index, const PaletteColour& colour) override {
    if (paletteFixed || index < 0 || index > 255 || (paletteSize > 0 && index >= paletteSize))
      return;
    plotColours[index] = PenColour{true, colour.r, colour.g, colour.b};
    pclChanged = true;
  }
};

PlotPclPalette pclPalette;

}  // namespace

PclPalette& plotPclPalette() {
  return pclPalette;
}

bool plotPaletteFixed() {
  return paletteFixed;
}

bool takePclPaletteChange() {
  const bool changed = pclChanged;
  pclChanged = false;
  return changed;
}

void setDefaultPalette(int count) {
  static const double kDefault[8][3] = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},
                                        {255, 255, 0},   {0, 0, 255},   {255, 0, 255}, {0, 255, 255}};
  resetPlotPenColours();
  count = std::clamp(count, 0, 256);
  paletteSize = count;
  for (int p = 0; p < count; ++p) {
    const double* c = kDefault[p % 8];
    plotColours[p] = PenColour{true, c[0], c[1], c[2]};
  }
}

namespace {
// CR's black and white references for red, green and blue.
double rangeBlack[3] = {0, 0, 0}, rangeWhite[3] = {255, 255, 255};
}  // namespace

void setColourRange(const double* v, int n) {
  for (int c = 0; c < 3; ++c) {
    rangeBlack[c] = 0;
    rangeWhite[c] = 255;
  }
  if (n < 6) return;
  for (int c = 0; c < 3; ++c) {
    const double b = v[2 * c], w = v[2 * c + 1];
    if (!std::isfinite(b) || !std::isfinite(w) || b == w) continue;
    rangeBlack[c] = b;
    rangeWhite[c] = w;
  }
}

void setPlotPenColour(int pen, double r, double g, double b) {
  if (pen < 0 || pen > 255) return;
  auto held = [](double v, int c) {
    const double scaled = (v - rangeBlack[c]) / (rangeWhite[c] - rangeBlack[c]) * 255.0;
    return std::isfinite(scaled) ? std::clamp(scaled, 0.0, 255.0) : 0.0;
  };
  plotColours[pen] = PenColour{true, held(r, 0), held(g, 1), held(b, 2)};
}

void resetPlotPenColour(int pen) {
  if (pen >= 0 && pen <= 255) plotColours[pen] = PenColour{};
}

int displayPenColour(int32_t pen) {
  // Beyond NP's palette the pens go round it, pen 0 left out.
  if (paletteSize > 1 && pen >= paletteSize) pen = (pen - 1) % (paletteSize - 1) + 1;
  const PenColour& c = plotColours[static_cast<uint8_t>(static_cast<uint32_t>(pen) & 0xFF)];
  if (pen >= 0 && pen <= 255 && c.set) {
    // A colour the plot asked for, as near as the screen has it; ink on the
    // background whatever it is (black ink too, on a black screen).
    const int near = nearestColour(c.r, c.g, c.b, false);
    const Rgb& n = standardPalette()[near];
    const int lifted = legibleFor(n.r, n.g, n.b);
    return lifted >= 0 ? lifted : near;
  }
  const Framebuffer& fb = graphicsScreen();
  const int colour = colourForPen(pen, fb.isOpen() ? fb.maxColor() : 15);
  // Pen 0 is no pen at all on a plotter: its colour stays as set.
  return clampPen(pen) == 0 ? colour : legibleColour(colour);
}

int legibleColour(int colour) {
  const Rgb& c = standardPalette()[colour & 0xFF];
  const int lifted = legibleFor(c.r, c.g, c.b);
  return lifted >= 0 ? lifted : colour;
}

}  // namespace kestrova
