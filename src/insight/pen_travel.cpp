#include "insight/pen_travel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <cstdio>
#include <cstdlib>

#include "core/settings_record.h"
#include "plotlang/figure_commands.h"
#include "plotlang/interpreter_state.h"
#include "translate/clipped_plot_writer.h"
#include "translate/dxf_writer.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace kestrova {

namespace {

using Clock = std::chrono::steady_clock;

double distance(PlotPoint a, PlotPoint b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}
bool samePoint(PlotPoint a, PlotPoint b) { return a.x == b.x && a.y == b.y; }

// The chain ends in a uniform grid of about one end per cell, each end
// removed once its chain is drawn: the nearest end still there is found by
// looking at the cells ring by ring around the pen.
class EndGrid {
 public:
  EndGrid(const std::vector<TravelChain>& chains, bool bothEnds) : chains_(chains), both_(bothEnds) {
    const std::size_t n = chains.size();
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const TravelChain& c : chains) {
      for (const PlotPoint p : {c.start, c.end}) {
        minX = std::min<int64_t>(minX, p.x), maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y), maxY = std::max<int64_t>(maxY, p.y);
      }
    }
    minX_ = static_cast<double>(minX);
    minY_ = static_cast<double>(minY);
    const double w = static_cast<double>(maxX - minX) + 1.0, h = static_cast<double>(maxY - minY) + 1.0;
    const double ends = static_cast<double>(n) * (both_ ? 2 : 1);
    cell_ = std::max(1.0, std::sqrt(w * h / std::max(1.0, ends)));
    columns_ = static_cast<int>(std::min(4096.0, std::floor(w / cell_) + 1));
    rows_ = static_cast<int>(std::min(4096.0, std::floor(h / cell_) + 1));
    cell_ = std::max(w / columns_, h / rows_);
    cells_.assign(static_cast<std::size_t>(columns_) * rows_, {});
    where_.assign(n * 2, 0);
    for (uint32_t i = 0; i < n; ++i) {
      insert(2 * i, chains[i].start);
      if (both_) insert(2 * i + 1, chains[i].end);
    }
  }

  // The nearest end still in the grid to `p`: its id (2 chain + 1 for the
  // end), false when none is left.
  bool nearest(PlotPoint p, uint32_t& id) const {
    const int cx = column(p.x), cy = row(p.y);
    double best = INFINITY;
    bool found = false;
    const int most = std::max(columns_, rows_);
    for (int r = 0; r <= most; ++r) {
      // Ends in ring r + 1 lie at least r cells away from any point of the
      // pen's cell, so a nearest end found by then stays the nearest.
      if (found && best <= r * cell_) break;
      for (int y = cy - r; y <= cy + r; ++y) {
        if (y < 0 || y >= rows_) continue;
        const bool edgeRow = y == cy - r || y == cy + r;
        for (int x = cx - r; x <= cx + r; x += edgeRow ? 1 : 2 * r) {
          if (x >= 0 && x < columns_) {
            for (const uint32_t e : cells_[static_cast<std::size_t>(y) * columns_ + x]) {
              const double d = distance(p, endPoint(e));
              if (d < best || (d == best && e < id)) {
                best = d;
                id = e;
                found = true;
              }
            }
          }
          if (r == 0) break;
        }
      }
    }
    return found;
  }

  void removeChain(uint32_t chain) {
    erase(2 * chain, chains_[chain].start);
    if (both_) erase(2 * chain + 1, chains_[chain].end);
  }

 private:
  PlotPoint endPoint(uint32_t e) const {
    const TravelChain& c = chains_[e / 2];
    return e % 2 == 0 ? c.start : c.end;
  }
  int column(int32_t x) const {
    return std::clamp(static_cast<int>((x - minX_) / cell_), 0, columns_ - 1);
  }
  int row(int32_t y) const { return std::clamp(static_cast<int>((y - minY_) / cell_), 0, rows_ - 1); }
  std::vector<uint32_t>& cellOf(PlotPoint p) {
    return cells_[static_cast<std::size_t>(row(p.y)) * columns_ + column(p.x)];
  }
  void insert(uint32_t e, PlotPoint p) {
    std::vector<uint32_t>& c = cellOf(p);
    where_[e] = static_cast<uint32_t>(c.size());
    c.push_back(e);
  }
  void erase(uint32_t e, PlotPoint p) {
    std::vector<uint32_t>& c = cellOf(p);
    const uint32_t at = where_[e];
    const uint32_t last = c.back();
    c[at] = last;
    where_[last] = at;
    c.pop_back();
  }

  const std::vector<TravelChain>& chains_;
  bool both_;
  double minX_ = 0, minY_ = 0, cell_ = 1;
  int columns_ = 1, rows_ = 1;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<uint32_t> where_;
};

struct Tour {
  const std::vector<TravelChain>& chains;
  std::vector<TravelStep>& order;
  PlotPoint from;
  PlotPoint start(std::ptrdiff_t k) const {
    const TravelChain& c = chains[order[k].chain];
    return order[k].reversed ? c.end : c.start;
  }
  PlotPoint end(std::ptrdiff_t k) const {
    if (k < 0) return from;
    const TravelChain& c = chains[order[k].chain];
    return order[k].reversed ? c.start : c.end;
  }
};

// The gap before step k of the open tour (from the pen for the first), and
// none after the last.
double gapBefore(const Tour& t, std::ptrdiff_t k, std::ptrdiff_t n) {
  return k >= n ? 0.0 : distance(t.end(k - 1), t.start(k));
}

// 2-opt on the open tour: drawing the steps i+1..j backwards (each chain
// reversed) when that shortens the two gaps at its ends (the inner gaps are
// the same either way round); then Or-opt: one chain taken out and put in
// between two others nearby, either way round, when that is shorter.
bool twoOptSweep(Tour& t, std::ptrdiff_t window, Clock::time_point until) {
  std::vector<TravelStep>& order = t.order;
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  bool better = false;
  for (std::ptrdiff_t i = -1; i < n - 1; ++i) {
    if ((i & 255) == 0 && Clock::now() >= until) return false;
    const PlotPoint ei = t.end(i), si1 = t.start(i + 1);
    const double before = distance(ei, si1);
    if (before == 0.0) continue;
    const std::ptrdiff_t last = std::min(n - 1, i + window);
    for (std::ptrdiff_t j = i + 1; j <= last; ++j) {
      const PlotPoint ej = t.end(j);
      const bool open = j == n - 1;
      const double old = before + (open ? 0.0 : distance(ej, t.start(j + 1)));
      const double now = distance(ei, ej) + (open ? 0.0 : distance(si1, t.start(j + 1)));
      if (now < old - 1e-9) {
        std::reverse(order.begin() + (i + 1), order.begin() + (j + 1));
        for (std::ptrdiff_t k = i + 1; k <= j; ++k) order[k].reversed = !order[k].reversed;
        better = true;
        break;
      }
    }
  }
  return better;
}

bool orOptSweep(Tour& t, std::ptrdiff_t window, bool reverse, Clock::time_point until) {
  std::vector<TravelStep>& order = t.order;
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  bool better = false;
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    if ((k & 255) == 0 && Clock::now() >= until) return false;
    // What taking step k out saves.
    const double out = gapBefore(t, k, n) + gapBefore(t, k + 1, n) -
                       (k + 1 < n ? distance(t.end(k - 1), t.start(k + 1)) : 0.0);
    if (out <= 1e-9) continue;
    const TravelChain& c = t.chains[order[k].chain];
    double bestGain = 1e-9;
    std::ptrdiff_t bestAt = -2;
    bool bestReversed = false;
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(-1, k - window);
    const std::ptrdiff_t to = std::min(n - 1, k + window);
    for (std::ptrdiff_t j = from; j <= to; ++j) {
      if (j == k || j == k - 1) continue;
      // Between step j and the step after it (k itself left out).
      const PlotPoint a = t.end(j);
      const std::ptrdiff_t next = j + 1 == k ? k + 1 : j + 1;
      const bool open = next >= n;
      const PlotPoint b = open ? PlotPoint{} : t.start(next);
      const double gap = open ? 0.0 : distance(a, b);
      for (int way = 0; way < (reverse ? 2 : 1); ++way) {
        const bool rev = way == 0 ? order[k].reversed : !order[k].reversed;
        const PlotPoint cs = rev ? c.end : c.start, ce = rev ? c.start : c.end;
        const double in = distance(a, cs) + (open ? 0.0 : distance(ce, b)) - gap;
        if (out - in > bestGain) {
          bestGain = out - in;
          bestAt = j;
          bestReversed = rev;
        }
      }
    }
    if (bestAt == -2) continue;
    TravelStep moved = order[k];
    moved.reversed = bestReversed;
    if (bestAt < k) {
      // Steps bestAt+1..k-1 move one on; k goes to bestAt+1.
      std::rotate(order.begin() + (bestAt + 1), order.begin() + k, order.begin() + (k + 1));
      order[bestAt + 1] = moved;
    } else {
      // Steps k+1..bestAt move one back; k goes to bestAt.
      std::rotate(order.begin() + k, order.begin() + (k + 1), order.begin() + (bestAt + 1));
      order[bestAt] = moved;
    }
    better = true;
  }
  return better;
}

void improve(std::vector<TravelStep>& order, const std::vector<TravelChain>& chains, PlotPoint from,
             bool reverse, Clock::time_point until) {
  constexpr std::ptrdiff_t kWindow = 48;
  Tour t{chains, order, from};
  for (int sweep = 0; sweep < 16 && Clock::now() < until; ++sweep) {
    bool better = reverse && twoOptSweep(t, kWindow, until);
    better = orOptSweep(t, kWindow, reverse, until) || better;
    if (!better) return;
  }
}

}  // namespace

double travelOf(const std::vector<TravelChain>& chains, const std::vector<TravelStep>& order,
                PlotPoint from) {
  double sum = 0.0;
  PlotPoint at = from;
  for (const TravelStep& s : order) {
    const TravelChain& c = chains[s.chain];
    sum += distance(at, s.reversed ? c.end : c.start);
    at = s.reversed ? c.start : c.end;
  }
  return sum;
}

std::vector<TravelStep> orderChains(const std::vector<TravelChain>& chains, PlotPoint from,
                                    const TravelOptions& options, double budgetSeconds) {
  const auto started = Clock::now();
  std::vector<TravelStep> given(chains.size());
  for (uint32_t i = 0; i < chains.size(); ++i) given[i] = {i, false};
  if (chains.size() < 2) {
    // One chain: from its nearer end.
    if (chains.size() == 1 && options.reverse &&
        distance(from, chains[0].end) < distance(from, chains[0].start))
      given[0].reversed = true;
    return given;
  }
  std::vector<TravelStep> order;
  order.reserve(chains.size());
  {
    EndGrid grid(chains, options.reverse);
    PlotPoint at = from;
    uint32_t id = 0;
    while (grid.nearest(at, id)) {
      const uint32_t chain = id / 2;
      const bool reversed = id % 2 == 1;
      order.push_back({chain, reversed});
      grid.removeChain(chain);
      at = reversed ? chains[chain].start : chains[chain].end;
    }
  }
  if (budgetSeconds > 0.0) {
    const auto until = started + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(budgetSeconds));
    improve(order, chains, from, options.reverse, until);
  }
  return travelOf(chains, order, from) < travelOf(chains, given, from) ? order : given;
}

namespace {

// Holds back the strokes of a clipped plot run between two other commands,
// per pen selection, and writes them again in a shorter order.
class TravelTap final : public StrokeTap {
 public:
  TravelTap(const TravelOptions& options, double budgetPerStroke)
      : options_(options), budgetPerStroke_(budgetPerStroke) {}

  bool move(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool down) override {
    if (!down || writing_) return false;
    groupFor(active_).segments.push_back({{x1, y1}, {x2, y2}});
    ++held_;
    return true;
  }

  bool penSelection(TranslationRun&, const std::string& text) override {
    if (writing_) return false;
    active_ = text;
    changed_ = true;
    return true;
  }

  void beforeWrite(TranslationRun& run) override {
    if (writing_) return;
    // Whatever is written next may change the line type or the pen widths
    // (IN, DF): a repeat of the last ones is no longer known to be one.
    if (!keepState_) lastState_.clear();
    keepState_ = false;
    if (held_ == 0 && !changed_) return;
    flush(run);
  }

  void beforePlacedWrite(TranslationRun& run) override {
    if (writing_ || written_ == active_) return;
    // A label or a figure drawn with another pen than the output has: the
    // strokes held so far go out first and end with that pen, which saves
    // changing back and forth.
    flush(run);
  }

  bool stateCommand(TranslationRun& run, const std::string& text) override {
    if (writing_) return false;
    std::size_t letters = 0;
    while (letters < text.size() && ((text[letters] >= 'A' && text[letters] <= 'Z') || text[letters] == '@'))
      ++letters;
    const std::string key = text.substr(0, letters);
    for (const auto& [k, t] : lastState_)
      if (k == key && t == text) return true;  // the same again: nothing changes
    beforeWrite(run);
    lastState_.erase(std::remove_if(lastState_.begin(), lastState_.end(),
                                    [&](const auto& e) { return e.first == key; }),
                     lastState_.end());
    lastState_.push_back({key, text});
    keepState_ = true;  // the write that follows is this command's
    return false;
  }

  void flush(TranslationRun& run) {
    writing_ = true;
    // The pen the output has draws first, the pen in force at the end of
    // the strokes last, so that what follows them has its pen. Between them
    // the pens go in the order they first drew, or each time the one whose
    // strokes come nearest to where the last ended, whichever is shorter.
    Group* first = find(written_);
    Group* last = find(active_);
    std::vector<Group*> rest;
    for (Group& g : groups_) {
      chainUp(g);
      if (&g != first && &g != last) rest.push_back(&g);
    }
    Plan plan = planPens(first, rest, last, false);
    if (rest.size() > 1) {
      Plan nearest = planPens(first, rest, last, true);
      if (nearest.travel < plan.travel) plan = std::move(nearest);
    }
    for (const auto& [g, steps] : plan.parts) {
      if (g->selection != written_) {
        writeCommandText(run, g->selection);
        written_ = g->selection;
      }
      writeSteps(run, *g, steps);
      const TravelStep& end = steps.back();
      lastEnd_ = end.reversed ? g->chains[end.chain].start : g->chains[end.chain].end;
    }
    if (written_ != active_) {
      writeCommandText(run, active_);
      written_ = active_;
    }
    groups_.clear();
    held_ = 0;
    changed_ = false;
    writing_ = false;
  }

 private:
  struct Group {
    std::string selection;
    std::vector<PlotSegment> segments;
    std::vector<TravelChain> chains;  // the segments as runs, when they go out
    std::vector<uint32_t> firsts;     // each chain's first segment, and the end
  };

  Group& groupFor(const std::string& selection) {
    if (Group* g = find(selection)) return *g;
    groups_.push_back({selection, {}, {}, {}});
    return groups_.back();
  }
  Group* find(const std::string& selection) {
    for (Group& g : groups_)
      if (g.selection == selection) return &g;
    return nullptr;
  }

  // Where the output's pen stands: the last point written, or after a
  // label (which moves the pen by itself) the end of the last stroke.
  PlotPoint penPosition() const {
    const InterpreterState& s = interpreter;
    return s.lastWrittenX == -2000000 && s.lastWrittenY == -2000000
               ? lastEnd_
               : PlotPoint{s.lastWrittenX, s.lastWrittenY};
  }

  // Strokes that follow on end to start stay together as one chain.
  static void chainUp(Group& g) {
    g.chains.clear();
    g.firsts.clear();
    for (std::size_t i = 0; i < g.segments.size(); ++i) {
      const PlotSegment& s = g.segments[i];
      if (i > 0 && samePoint(s.a, g.segments[i - 1].b)) {
        g.chains.back().end = s.b;
      } else {
        g.chains.push_back({s.a, s.b});
        g.firsts.push_back(static_cast<uint32_t>(i));
      }
    }
    g.firsts.push_back(static_cast<uint32_t>(g.segments.size()));
  }

  struct Plan {
    std::vector<std::pair<Group*, std::vector<TravelStep>>> parts;
    double travel = 0.0;
  };

  Plan planPens(Group* first, std::vector<Group*> rest, Group* last, bool nearestFirst) const {
    Plan plan;
    PlotPoint at = penPosition();
    auto add = [&](Group* g) {
      if (g->chains.empty()) return;
      std::vector<TravelStep> steps = orderChains(
          g->chains, at, options_, budgetPerStroke_ * static_cast<double>(g->segments.size()));
      plan.travel += travelOf(g->chains, steps, at);
      const TravelStep& end = steps.back();
      at = end.reversed ? g->chains[end.chain].start : g->chains[end.chain].end;
      plan.parts.emplace_back(g, std::move(steps));
    };
    if (first != nullptr) add(first);
    while (!rest.empty()) {
      std::size_t best = 0;
      if (nearestFirst) {
        double nearest = INFINITY;
        for (std::size_t i = 0; i < rest.size(); ++i) {
          for (const TravelChain& c : rest[i]->chains) {
            const double d = std::min(distance(at, c.start), distance(at, c.end));
            if (d < nearest) nearest = d, best = i;
          }
        }
      }
      add(rest[best]);
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(best));
    }
    if (last != nullptr && last != first) add(last);
    return plan;
  }

  void writeSteps(TranslationRun& run, const Group& g, const std::vector<TravelStep>& order) {
    for (const TravelStep& step : order) {
      const uint32_t a = g.firsts[step.chain], b = g.firsts[step.chain + 1];
      const PlotPoint start = step.reversed ? g.chains[step.chain].end : g.chains[step.chain].start;
      PlotPoint at{interpreter.lastWrittenX, interpreter.lastWrittenY};
      if (options_.joinTolerance > 0.0 && !samePoint(at, start) && at.x != -2000000 &&
          distance(at, start) <= options_.joinTolerance)
        writeStroke(run, at.x, at.y, start.x, start.y);
      if (!step.reversed) {
        for (uint32_t k = a; k < b; ++k) {
          const PlotSegment& seg = g.segments[k];
          writeStroke(run, seg.a.x, seg.a.y, seg.b.x, seg.b.y);
        }
      } else {
        for (uint32_t k = b; k-- > a;) {
          const PlotSegment& seg = g.segments[k];
          writeStroke(run, seg.b.x, seg.b.y, seg.a.x, seg.a.y);
        }
      }
    }
  }

  const TravelOptions& options_;
  double budgetPerStroke_;
  std::vector<Group> groups_;
  std::string written_, active_;  // pen selections: the output's, the plot's
  std::vector<std::pair<std::string, std::string>> lastState_;  // LT and PW in force
  bool keepState_ = false;
  std::size_t held_ = 0;
  bool changed_ = false;
  bool writing_ = false;
  PlotPoint lastEnd_{0, 0};
};

}  // namespace

int optimisePlot(PlotStream& stream, OutputSink& out, const TravelOptions& options) {
  const InterpreterState saved = interpreter;
  interpreter = InterpreterState{};
  interpreter.screenWidth = interpreter.screenHeight = 1;
  TranslationRun run;
  run.output = TranslationOutput::kPlot;
  run.zoom = true;  // labels and circles copied as a zoomed plot copies them
  run.out = &out;
  prepareTranslation(run);
  // Nothing is clipped: the window is the whole of the plane.
  interpreter.clipXMin = interpreter.clipYMin = INT32_MIN;
  interpreter.clipXMax = interpreter.clipYMax = INT32_MAX;
  // The budget is shared out by strokes: about a second for a million bytes.
  const double bytes = static_cast<double>(std::max<int64_t>(stream.size(), 1));
  const double strokesGuess = std::max(1.0, bytes / 20.0);
  TravelTap tap(options, options.budgetSeconds / strokesGuess);
  run.tap = &tap;
  stream.seek(0);
  const TranslationEnd end = interpretTranslation(stream, run);
  tap.flush(run);
  run.tap = nullptr;
  interpreter = saved;
  return end == kTranslationFailed ? 0 : 1;
}

}  // namespace kestrova
