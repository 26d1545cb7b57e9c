// The CUPS backend: a print queue's jobs sent to a plotter through the same
// port output as "kestrova -P", with its handshakes, pacing and drain. CUPS
// runs it with the device URI and the job (backend(7)); it reports to CUPS on
// standard error (STATE:, INFO:, ERROR: lines and the percentage sent) and
// ends with one of CUPS's backend exit codes. Run without arguments it lists
// the devices it can plot to.
#pragma once

#include <string>

namespace kestrova {

// CUPS's backend exit codes.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendHold = 3;    // hold the job
constexpr int kBackendStop = 4;    // stop the queue (the device's set-up is wrong)
constexpr int kBackendCancel = 5;  // cancel the job (a bad job): the queue goes on
constexpr int kBackendRetry = 6;

// The backend's main: `argv[0]` stands in for the device URI when DEVICE_URI
// is not set. `installedDataDirectory` is where the data files (KESTRV.EMU)
// stand when they are not beside the backend.
int runBackend(int argc, char** argv, const std::string& installedDataDirectory);

// The value of option `name` for this job: from the job's options (argv[5],
// "name=value name2='a b'"), else the default the queue's PPD text gives
// ("*Defaultname: value"); "" when neither names it.
std::string jobOptionValue(const std::string& options, const std::string& ppd, const std::string& name);

// The lines a job's send writes, for the percentage: "INFO: Sent 35% of TITLE".
// Every 5 percent, as the sending window's bar.
std::string progressLine(int percentage, const std::string& title);

}  // namespace kestrova
