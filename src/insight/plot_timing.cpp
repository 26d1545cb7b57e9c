/*
 * Turns distances and byte counts into seconds. speedsForModel parses the speeds file line by line
 * with readSpeedsLine and keeps the closest match for the model; the figures it returns are what
 * moveTime needs, once acceleration is converted from g. transferTime takes the port from the
 * global settings instead, and formatDuration writes seconds for the reader.
 */
#include "insight/plot_timing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/settings_record.h"
#include "emulation/emulation_file.h"
#include "platform/system/file_info.h"

namespace kestrova {

namespace {

std::string pathOverride;

}  // namespace

std::string speedsFilePath() {
  if (!pathOverride.empty()) return pathOverride;
  const std::string emu = emulationFilePath();
  const std::size_t slash = emu.find_last_of('/');
  return (slash == std::string::npos ? std::string() : emu.substr(0, slash + 1)) + kSpeedsFileName;
}

void setSpeedsFilePath(const std::string& path) { pathOverride = path; }

bool readSpeedsLine(const std::string& line, std::string& model, PlotterSpeeds& speeds) {
  if (line.empty() || line[0] == '!') return false;
  std::istringstream in(line);
  in.imbue(std::locale::classic());
  std::string name;
  double v[5];
  // Text after the sixth field is ignored; on failure model and speeds stay untouched.
  if (!(in >> name >> v[0] >> v[1] >> v[2] >> v[3] >> v[4])) return false;
  for (int i = 0; i < 5; ++i)
    if (!std::isfinite(v[i]) || v[i] < 0.0 || (i < 3 && v[i] == 0.0)) return false;
  model = name;
  speeds.slew = v[0];
  speeds.draw = v[1];
  speeds.acceleration = v[2];
  speeds.liftTime = v[3];
  speeds.penChangeTime = v[4];
  speeds.line = name;
  return true;
}

PlotterSpeeds speedsForModel(const std::string& path, const std::string& model) {
  PlotterSpeeds best;
  std::size_t bestLength = 0;
  bool found = false, exact = false;
  // A regular file only: a FIFO by that name would hold the run up.
  std::ifstream in;
  if (isRegularFile(path)) in.open(path);
  std::string line;
  while (!exact && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string name;
    PlotterSpeeds s;
    if (!readSpeedsLine(line, name, s)) continue;
    if (name == model) {
      best = s;
      exact = found = true;
    } else if (name == "*") {
      // Taken only while nothing else has matched; its length of 0 lets any later prefix win.
      if (!found) {
        best = s;
        found = true;
        bestLength = 0;
      }
    } else if (model.compare(0, name.size(), name) == 0 && name.size() > bestLength) {
      // For model 7475A a line for 747 beats one for 74, whichever comes first.
      best = s;
      found = true;
      bestLength = name.size();
    }
  }
  return best;
}

double moveTime(double distance, double speed, double acceleration) {
  if (!(distance > 0.0)) return 0.0;
  if (!(speed > 0.0) || !(acceleration > 0.0)) return 0.0;
  // Accelerating to the top speed and braking from it take v/a each and
  // cover v^2/a between them.
  const double ramps = speed * speed / acceleration;
  // At 38.1 cm/s and 981 cm/s^2 the ramps cover 1.48 cm, so 1 cm takes 0.064 s and 10 cm takes
  // 0.301 s.
  if (distance <= ramps) return 2.0 * std::sqrt(distance / acceleration);
  return (distance - ramps) / speed + 2.0 * speed / acceleration;
}

double transferTime(int64_t bytes) {
  const SettingsRecord& s = settings;
  if (s.plotterPort < 1 || s.plotterPort > 4 || s.baudRate <= 0 || bytes <= 0) return 0.0;
  const int data = s.dataBits >= 5 && s.dataBits <= 8 ? s.dataBits : 8;
  const int parity = s.parity != 0 ? 1 : 0;
  const int stop = s.stopBits % 2 == 0 ? 2 : 1;
  // With 8 data bits, no parity and one stop bit a byte costs 10 bits, so 96,000 bytes at 9600
  // baud take 100 s.
  return static_cast<double>(bytes) * (1 + data + parity + stop) / s.baudRate;
}

std::string formatDuration(double seconds) {
  // The negated test also turns NaN into 0.
  if (!(seconds >= 0.0)) seconds = 0.0;
  // Rounding comes before the choice of form, so 59.6 s reads 1 min 0 s, not 60 s.
  const long long total = std::llround(seconds);
  char text[64];
  if (total >= 3600) {
    const long long minutes = (total + 30) / 60;
    std::snprintf(text, sizeof text, "%lld h %lld min", minutes / 60, minutes % 60);
  } else if (total >= 60) {
    std::snprintf(text, sizeof text, "%lld min %lld s", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", total);
  }
  return text;
}

}  // namespace kestrova
