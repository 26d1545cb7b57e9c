// The plotter's own status, on a line that carries its replies (Xon/Xoff,
// Buffer Query, the hardware handshakes with the plotter's transmit line
// wired): before a plot the plotter says what it is (OI;), after it the
// program waits until the plotter has drawn what it holds (OS; until its
// buffer is empty, bounded by the Plotter Timeout) and reads its errors
// (OE; and the line's ESC.E), which it reports by their meaning. Send plot,
// continuous plotting and the CUPS backend all use it.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// The setting that turns the queries off, for a one-way cable on which the
// plotter's replies never arrive: on unless KESTROVA_STATUS=off, --no-status
// or the backend's queries=off says otherwise.
extern bool plotterStatusQueries;

// Whether the queries are made for a send now: the setting is on, the port is
// a serial one, the handshake is one whose line carries replies, and the
// selected plotter reads HP-GL.
bool statusQueriesApply();

// What an exchange found, as notes to show: each a complete sentence.
struct PlotterStatus {
  bool answered = false;   // the plotter replied to OI;
  std::string identity;    // its reply ("7475A")
  std::vector<std::string> notes;
};

// On the open port, before the plot: OI;. A note when the plotter answers as
// another model than the selected definition, or does not answer at all
// (then `finishPlotterStatus` asks nothing).
void identifyPlotter(PlotterStatus& status);

// On the open port, after the plot: waits for the plotter to empty its
// buffer, then reads OE; and ESC.E; a note for each error and for a plotter
// that had not finished within the Plotter Timeout.
void finishPlotterStatus(PlotterStatus& status);

// The meaning of an OE; error number ("wrong number of parameters") and of an
// ESC.E line error ("framing error, parity error or overrun"); "" when unknown.
const char* plotterErrorMeaning(int number);
const char* lineErrorMeaning(int number);

// Whether the plotter's OI; reply names the selected model: "7475A" is an
// "HP7475", "7550A" is not.
bool identityMatches(const std::string& model, const std::string& identity);

// Shows a note of the exchange: on standard error without a terminal, in the
// status window with one.
void showPlotterNote(const std::string& note);

}  // namespace kestrova
