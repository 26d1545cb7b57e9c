// The plotting-time estimate's arithmetic: a plotter's speeds from the speeds
// file beside the emulation file (one line per model), the time of one move
// from rest to rest under a trapezoidal velocity profile, the time the bytes
// take on the plotter's port, and a duration as the report writes it.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

constexpr const char* kSpeedsFileName = "KESTRV.SPD";

// What the estimate knows of a plotter.
struct PlotterSpeeds {
  double slew = 38.1;          // cm/s with the pen up
  double draw = 38.1;          // cm/s with the pen down, until a VS sets another
  double acceleration = 1.0;   // g
  double liftTime = 0.08;      // seconds for one lift and drop of the pen
  double penChangeTime = 4.0;  // seconds for one change of pen
  std::string line;            // the model of the line they came from; "" built in
};

// KESTRV.SPD beside the emulation file, unless a test has pointed it
// elsewhere with setSpeedsFilePath ("" = back to that).
std::string speedsFilePath();
void setSpeedsFilePath(const std::string& path);

// One line of the speeds file (no line end): false for a comment, a blank
// line or a line that does not hold a model and five positive numbers
// (zero allowed for the two times).
bool readSpeedsLine(const std::string& line, std::string& model, PlotterSpeeds& speeds);

// The speeds for `model` from the file at `path`: the line of that model,
// else the longest model that begins it, else "*", else the built-in
// figures (also when the file cannot be read). Bad lines are passed over.
PlotterSpeeds speedsForModel(const std::string& path, const std::string& model);

constexpr double kStandardGravity = 981.0;  // cm/s^2

// Seconds for a move of `distance` cm that starts and ends at rest, with top
// speed `speed` cm/s and `acceleration` cm/s^2: a triangle when the move is
// too short to reach the top speed, else a trapezoid.
double moveTime(double distance, double speed, double acceleration);

// Seconds the port takes for `bytes` bytes: start bit, data bits, parity and
// stop bits at the baud rate of the settings on a serial port; 0 on a
// parallel port, whose speed never holds a plotter up.
double transferTime(int64_t bytes);

// "2 h 10 min", "12 min 5 s", "45 s" (rounded to the second; hours and
// minutes from an hour on).
std::string formatDuration(double seconds);

}  // namespace kestrova
