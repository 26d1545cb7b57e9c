// Send plot: a plot file copied to the plotter byte for byte, uninterpreted,
// between the optional header and trailer files, with the confirmation, the
// sending window and its progress bar, Esc to abort, F1 for help, the closing
// box, and Delete When Plotting.
#pragma once

#include <string>

namespace kestrova {

// Help categories of the sending window and the closing box.
constexpr int kSendingHelpCategory = 43;
constexpr int kSendDoneHelpCategory = 84;

// Header, plot and trailer as the settings name them, the confirmation on the
// first file sent and the closing box on the last. 1 when all of them went
// out completely, the line drained and, if asked, the plot was deleted; 0
// otherwise (the reason shown through the error box, none for Esc).
// Without a terminal nobody is asked: the caller's request is the confirmation.
int sendPlot(const std::string& path, bool askFirst, bool showDone);

// What the layer above lends Send plot; each may be nullptr (nothing).
struct SendPlotHelpers {
  // The plot at `path` with its pen travel optimised, as the Optimise Pen
  // Travel setting asks, in a temporary file the caller removes after the
  // send; "" sends `path` as it is.
  std::string (*optimisedCopy)(const std::string& path) = nullptr;
  // One line on the plot for the confirmation box, with its estimated
  // plotting time in seconds (negative when there is none).
  std::string (*summary)(const std::string& path, double& seconds) = nullptr;
};
void setSendPlotHelpers(const SendPlotHelpers& helpers);

// One file with the same flags; 1 when it went out completely.
int sendFile(const std::string& path, bool askFirst, bool showDone);

// Send plot for a plot whose last send was interrupted: `prefix` (the state
// the rest needs) and then the plot from `offset`, asked first and closed
// with the box. Header and trailer go as always.
int sendPlotResumed(const std::string& path, const std::string& prefix, int64_t offset);

// The selected plot with the Plot File Extension (found in any case), asked
// first and closed with the box: what the main menu and "-P" send.
int sendSelectedPlot();

}  // namespace kestrova
