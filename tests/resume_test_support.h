// The strokes a plot draws, read back through the translation: what the
// resume tests compare between a plot and what a plotter received.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace kestrova::test {

struct Stroke {
  int pen;
  int32_t x1, y1, x2, y2;
  bool operator==(const Stroke& o) const {
    return std::tie(pen, x1, y1, x2, y2) == std::tie(o.pen, o.x1, o.y1, o.x2, o.y2);
  }
};

inline std::vector<Stroke> strokesOf(const std::string& plot) {
  struct Tap final : StrokeTap {
    std::vector<Stroke> strokes;
    bool move(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool down) override {
      if (down) strokes.push_back({interpreter.selectedPen, x1, y1, x2, y2});
      return false;
    }
  } tap;
  PlotStream stream;
  stream.openMemory(plot.data(), plot.size());
  watchTranslation(stream, tap, nullptr);
  return tap.strokes;
}

}  // namespace kestrova::test
