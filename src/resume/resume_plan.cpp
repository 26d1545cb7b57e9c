#include "resume/resume_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace kestrova {

namespace {

// The commands whose effect lasts: the state the rest of a plot is drawn in.
constexpr const char* kGoverning[] = {
    "IN", "DF", "IP", "IR", "SC", "IW", "RO", "SP", "LT", "PW", "WU", "VS", "FS", "DT", "SI",
    "SR", "DI", "DR", "DV", "LO", "CS", "CA", "SS", "SA", "SL", "ES", "TL", "FT", "PT", "LA",
    "SM", "CT", "NP", "PC", "TR", "MC", "AC", "LM", "CR",
};

bool governs(const std::string& mnemonic) {
  for (const char* g : kGoverning)
    if (mnemonic == g) return true;
  return false;
}

std::string number(double value) {
  if (value == std::floor(value) && std::fabs(value) < 2e9) return std::to_string(static_cast<int64_t>(value));
  char text[40];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

struct Governing {
  std::string mnemonic;
  std::string text;
};

// Watches the translation command by command: where each starts, and the
// state the interpreter is in just before it.
class ResumeTap final : public StrokeTap, public TranslationHooks {
 public:
  ResumeTap(const std::string& plot, PlotStream& stream, int64_t reached)
      : plot_(plot), stream_(stream), reached_(reached) {}

  bool move(int32_t, int32_t, int32_t, int32_t, bool) override { return false; }

  void command() override {
    const int64_t at = stream_.tell();
    // A coordinate pair straight after its mnemonic starts where the
    // mnemonic ended: it is part of that command.
    const bool pairOfLast = at == lastAt_;
    lastAt_ = at;
    if (pairOfLast) return;
    int64_t start = at;
    std::string mnemonic;
    if (at >= 2 && std::isalpha(static_cast<unsigned char>(plot_[at - 1])) &&
        std::isalpha(static_cast<unsigned char>(plot_[at - 2]))) {
      start = at - 2;
      mnemonic = {static_cast<char>(std::toupper(static_cast<unsigned char>(plot_[at - 2]))),
                  static_cast<char>(std::toupper(static_cast<unsigned char>(plot_[at - 1])))};
    }
    finishCommand(start);
    if (start > reached_) {
      past_ = true;
      return;
    }
    if (firstStart_ < 0 && !mnemonic.empty()) firstStart_ = start;
    // The pen is up before this command, at a place the program knows
    // exactly (whole user units that land where the pen stands on the
    // paper; a label's end is a fraction, and is not one): the rest can
    // start here.
    if (!mnemonic.empty() && !interpreter.penDown && knownPlace()) {
      best_.found = true;
      best_.offset = start;
      best_.governing = governing_;
      best_.x = interpreter.exactX;
      best_.y = interpreter.exactY;
      best_.absolute = interpreter.absolute;
    }
    current_ = mnemonic;
    currentStart_ = start;
  }

  int pollKey() override { return past_ ? kKeyEscape : 0; }
  void showHelp() override {}

  void finish() { finishCommand(static_cast<int64_t>(plot_.size())); }

  static bool knownPlace() {
    const double x = interpreter.exactX, y = interpreter.exactY;
    if (x != std::floor(x) || y != std::floor(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return false;
    return userToPlotter(kAxisX, x) == interpreter.outputX && userToPlotter(kAxisY, y) == interpreter.outputY;
  }

  struct Best {
    bool found = false;
    int64_t offset = 0;
    std::vector<Governing> governing;
    double x = 0, y = 0;  // user units
    bool absolute = true;
  };
  const Best& best() const { return best_; }
  int64_t firstStart() const { return firstStart_; }
  // The governing commands the plotter has had since the resume point
  // (before the point it reached) and that the point's state does not name.
  std::vector<std::string> changedSince() const {
    std::vector<std::string> changed;
    for (const auto& [mnemonic, start] : lastSeen_) {
      if (start < best_.offset || mnemonic == "IN" || mnemonic == "DF") continue;
      bool named = false;
      for (const Governing& g : best_.governing) named = named || g.mnemonic == mnemonic;
      if (!named) changed.push_back(mnemonic);
    }
    return changed;
  }

 private:
  // The command that began at currentStart_ ends at `end`.
  void finishCommand(int64_t end) {
    if (current_.empty() || !governs(current_)) {
      current_.clear();
      return;
    }
    std::string text = plot_.substr(currentStart_, end - currentStart_);
    // A command ends at its terminator; what stands after it is not its own.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
      text.pop_back();
    if (text.size() == 2 || (text.back() != ';' && current_ != "DT" && current_ != "SM")) text += ";";
    if (current_ == "IN") governing_.clear();
    governing_.erase(std::remove_if(governing_.begin(), governing_.end(),
                                    [&](const Governing& g) { return g.mnemonic == current_; }),
                     governing_.end());
    governing_.push_back({current_, text});
    current_.clear();
  }

  const std::string& plot_;
  PlotStream& stream_;
  int64_t reached_;
  int64_t lastAt_ = -1;
  bool past_ = false;
  std::string current_;
  int64_t currentStart_ = 0;
  int64_t firstStart_ = -1;
  std::vector<Governing> governing_;
  std::map<std::string, int64_t> lastSeen_;
  Best best_;
};

}  // namespace

bool planResume(const std::string& plot, int64_t reached, ResumePlan& plan) {
  plan = ResumePlan{};
  if (settings.plotter.interfaceLetter[0] != 'H') return false;
  reached = std::clamp<int64_t>(reached, 0, static_cast<int64_t>(plot.size()));

  PlotStream stream;
  stream.openMemory(plot.data(), plot.size());
  ResumeTap tap(plot, stream, reached);
  watchTranslation(stream, tap, &tap);
  tap.finish();

  const ResumeTap::Best& best = tap.best();
  if (!best.found) return false;
  plan.offset = best.offset;
  // What stood before the first command (a printer's wrapper that switches
  // it to HP-GL/2) comes first again.
  if (tap.firstStart() > 0 && plot.find('\x1b') < static_cast<size_t>(tap.firstStart()))
    plan.prefix = plot.substr(0, static_cast<size_t>(tap.firstStart()));
  // The pen up at once, then the state, then the pen's position: in the
  // units the scaling just put back.
  plan.prefix += "PU;";
  // What the part sent after the resume point changed goes back to its
  // default (pen 1 for the pen), then the state of the point itself.
  for (const std::string& mnemonic : tap.changedSince()) plan.prefix += mnemonic == "SP" ? "SP1;" : mnemonic + ";";
  for (const Governing& g : best.governing) plan.prefix += g.text;
  plan.prefix += "PA" + number(best.x) + "," + number(best.y) + ";";
  if (!best.absolute) plan.prefix += "PR;";
  return true;
}

}  // namespace kestrova
