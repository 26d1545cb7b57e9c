/*
 * Questions the plotter through queryPlotter and turns the answers into notes held in a
 * PlotterStatus. identifyPlotter comes first and resets that struct; finishPlotterStatus does
 * nothing unless the first exchange set its answered flag. Neither checks statusQueriesApply, so
 * that decision is the caller's. Replies are read leniently as a leading number, and a number
 * without a known meaning is still reported.
 */
#include "plotter/plotter_status.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/ports/port_names.h"
#include "platform/textwin/text_screen.h"
#include "plotter/port_output.h"

namespace kestrova {

namespace {

// An identification comes at once, from a plotter that listens at all.
constexpr int64_t kIdentifyNanoseconds = 2'000'000'000;
// Short, because the error queries follow only an OS; reply that showed an empty buffer.
constexpr int64_t kErrorReplyNanoseconds = 2'000'000'000;
// The OS; status bit that says the buffer is empty.
constexpr int kStatusBufferEmpty = 16;

// Only the exact word "off" counts; unset, "OFF" or "0" leave the queries on.
bool queriesFromEnvironment() {
  const char* value = std::getenv("KESTROVA_STATUS");
  return value == nullptr || std::strcmp(value, "off") != 0;
}

// The number at the start of a reply ("2", " 16"); -1 when there is none.
int replyNumber(const std::string& reply) {
  size_t i = 0;
  while (i < reply.size() && reply[i] == ' ') ++i;
  if (i == reply.size() || !std::isdigit(static_cast<unsigned char>(reply[i]))) return -1;
  long value = 0;
  // The bound stops after six digits at most, so a long run of digits cannot overflow: "1234567"
  // gives 123456.
  for (; i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])) && value < 100000; ++i)
    value = value * 10 + (reply[i] - '0');
  return static_cast<int>(value);
}

// Keeps letters and digits in upper case and drops one leading HP, so "hp-7475a" becomes "7475A".
std::string normalisedModel(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if (std::isalnum(c)) out.push_back(static_cast<char>(std::toupper(c)));
  if (out.compare(0, 2, "HP") == 0) out.erase(0, 2);
  return out;
}

int64_t timeoutNanoseconds() {
  // A zero or negative timeout counts as one second.
  const int64_t seconds = settings.plotterTimeout > 0 ? settings.plotterTimeout : 1;
  return seconds * 1'000'000'000;
}

}  // namespace

bool plotterStatusQueries = queriesFromEnvironment();

bool statusQueriesApply() {
  if (!plotterStatusQueries || isParallelPort(settings.plotterPort)) return false;
  if (settings.plotter.interfaceLetter[0] != 'H') return false;
  const int p = settings.plottingProtocol;
  // Blind Send is not in the list, so it makes no queries.
  return p == kXonXoff || p == kCtsHigh || p == kDsrHigh || p == kDcdHigh || p == kBufferQuery;
}

bool identityMatches(const std::string& model, const std::string& identity) {
  const std::string a = normalisedModel(model), b = normalisedModel(identity);
  // An empty string is a prefix of any other, so without this test a blank reply would match every
  // model.
  if (a.empty() || b.empty()) return false;
  // Either may be the longer one: "7475" matches "7475A" whichever side it stands on.
  return a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0;
}

const char* plotterErrorMeaning(int number) {
  switch (number) {
    case 1: return "instruction not recognised";
    case 2: return "wrong number of parameters";
    case 3: return "bad parameter";
    case 5: return "unknown character set";
    case 6: return "position overflow";
    case 7: return "buffer overflow";
    default: return "";
  }
}

const char* lineErrorMeaning(int number) {
  switch (number) {
    case 10: return "an output request came while another was being answered";
    case 11: return "invalid byte after ESC .";
    case 12: return "invalid byte in a device-control instruction";
    case 13: return "device-control parameter out of range";
    case 14: return "too many device-control parameters";
    case 15: return "framing error, parity error or overrun";
    case 16: return "buffer overflow";
    default: return "";
  }
}

void identifyPlotter(PlotterStatus& status) {
  status = PlotterStatus{};
  std::string reply;
  // 1 means a complete reply; a timeout (0) and a lost line (-1) are treated alike here.
  if (queryPlotter("OI;", reply, kIdentifyNanoseconds) != 1) {
    status.notes.push_back(
        "The plotter did not answer OI; its status is not read (for a one-way cable, turn the "
        "status queries off)");
    return;
  }
  status.answered = true;
  status.identity = reply;
  const std::string model = settings.plotter.model;
  if (!identityMatches(model, reply))
    status.notes.push_back("The plotter identifies itself as " + reply + ", not as the selected " + model);
}

void finishPlotterStatus(PlotterStatus& status) {
  if (!status.answered) return;
  // OS; is answered when the plotter reaches it, so its reply comes once the
  // plot before it has been drawn.
  std::string reply;
  // Stays -1 when no reply or no number comes, so that case shares the branch below with a buffer
  // not yet empty.
  int os = -1;
  if (queryPlotter("OS;", reply, timeoutNanoseconds()) == 1) os = replyNumber(reply);
  // Other status bits do not matter: 24 has bit 16 set and passes, 8 does not.
  if (os < 0 || (os & kStatusBufferEmpty) == 0) {
    status.notes.push_back(
        "The plotter had not finished the plot within the Plotter Timeout; its errors are not read");
    return;
  }
  // No reply here adds no note, and the line error is still asked for.
  if (queryPlotter("OE;", reply, kErrorReplyNanoseconds) == 1) {
    const int error = replyNumber(reply);
    // 0 is no error and -1 an unreadable reply; neither makes a note.
    if (error > 0) {
      const std::string meaning = plotterErrorMeaning(error);
      status.notes.push_back("The plotter reported error " + std::to_string(error) +
                             (meaning.empty() ? "" : ": " + meaning));
    }
  }
  // Asked separately from OE; because this number has its own table: 16 is a buffer overflow here,
  // while OE; uses 7 for it.
  if (queryPlotter("\x1b.E", reply, kErrorReplyNanoseconds) == 1) {
    const int error = replyNumber(reply);
    if (error > 0) {
      const std::string meaning = lineErrorMeaning(error);
      status.notes.push_back("The plotter reported line error " + std::to_string(error) +
                             (meaning.empty() ? "" : ": " + meaning));
    }
  }
}

void showPlotterNote(const std::string& note) {
  if (screenShown())
    showStatus(note.c_str());
  else
    reportOnStandardError(note);
}

}  // namespace kestrova
