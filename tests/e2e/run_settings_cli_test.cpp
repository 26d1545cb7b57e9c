// Settings for one run on the command line: each option's good and bad
// values with the exit status, --show-settings naming where each setting
// came from, and a plot sent with them to a simulated plotter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../plotter_simulator.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs the program with `args` (quoted for sh) in `dir`, without a terminal,
// with the port variables unset and a configuration directory of its own.
ProgramRun runIn(const TempDir& dir, const std::string& args) {
  ProgramRun r;
  const std::string err = dir.file("stderr.txt");
  r.out = runShell("cd " + shellQuote(dir.path) +
                       " && env -u KESTROVA_COM1 -u KESTROVA_COM2 -u KESTROVA_LPT1 XDG_CONFIG_HOME=" +
                       shellQuote(dir.file("config")) + " timeout 20 " + shellQuote(KESTROVA_EXE) +
                       " " + args + " </dev/null 2>" + shellQuote(err),
                   &r.status);
  r.err = readWholeFile(err);
  return r;
}

// The line of --show-settings for `label`: its value and where it came from,
// blanks between them reduced to one ("" when there is no such line).
std::string shownLine(const std::string& report, const std::string& label) {
  const std::size_t at = report.find("\n  " + label + "  ");
  if (at == std::string::npos) return "";
  std::string line = report.substr(at + 3 + label.size(), report.find('\n', at + 1) - at - 3 - label.size());
  std::string squeezed;
  for (char c : line)
    if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

TEST(RunSettingsCli, EachOptionTakesWhatItsMenuStoresAndShowSettingsSaysSo) {
  TempDir dir;
  writeWholeFile(dir.file("head.hpgl"), "IN;");
  writeWholeFile(dir.file("lp0"), "");  // a stand-in for a parallel port's device
  fs::create_directories(dir.file("by-id"));
  writeWholeFile(dir.file("ttyUSB0"), "");
  fs::create_symlink(dir.file("ttyUSB0"), dir.file("by-id/usb-FTDI_FT232R-if00-port0"));
  struct Case {
    std::string args;
    const char* label;
    std::string shown;  // value and source, as shownLine gives them
  } cases[] = {
      {"--baud 19200", "Baud Rate", "19200 --baud"},
      {"--baud=300", "Baud Rate", "300 --baud"},
      {"--port com2", "Plotter Communications Port", "COM2 /dev/ttyS1 --port"},
      {"--port LPT2:", "Plotter Communications Port", "LPT2 /dev/lp1 --port"},
      {"--port " + dir.file("by-id/usb-FTDI_FT232R-if00-port0"), "Plotter Communications Port",
       "COM1 " + dir.file("by-id/usb-FTDI_FT232R-if00-port0") + " --port"},
      {"--port " + dir.file("lp0"), "Plotter Communications Port",
       "LPT1 " + dir.file("lp0") + " --port"},
      {"--protocol CTS", "Plotting Protocol to Use", "CTS High --protocol"},
      {"--protocol query", "Plotting Protocol to Use", "Buffer Query --protocol"},
      {"--timeout 1", "Plotter Timeout", "1 s --timeout"},
      {"--timeout 32000", "Plotter Timeout", "32000 s --timeout"},
      {"--header head.hpgl", "Plot Header File", "head.hpgl --header"},
      {"--trailer ''", "Plot Trailer File", "(none) --trailer"},
      {"--plotter hp7475a:a4", "Plotter Emulation", "HP7475A, size A4, HPGL --plotter"},
      {"--plotter HP7470A", "Plotter Emulation", "HP7470A, size A, HPGL --plotter"},
      {"--dxf-units mm", "DXF Scale Factor", "0.025000 (millimetres) --dxf-units"},
      {"--dxf-units INCH", "DXF Scale Factor", "0.000984 (inches) --dxf-units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = runIn(dir, c.args + " --show-settings");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(shownLine(r.out, c.label), c.shown) << r.out;
  }
  // What the command line does not give comes from the settings record.
  const ProgramRun plain = runIn(dir, "--show-settings");
  EXPECT_EQ(plain.status, 0);
  for (const char* label : {"Plotter Emulation", "Baud Rate", "Data Bits", "Plotting Protocol to Use",
                            "Plotter Timeout", "Plot Header File", "Installed Printer"}) {
    const std::string line = shownLine(plain.out, label);
    EXPECT_NE(line, "") << label << "\n" << plain.out;
    EXPECT_EQ(line.find("--"), std::string::npos) << label;
  }
}

TEST(RunSettingsCli, ABadValueIsAUsageErrorThatNamesTheOption) {
  TempDir dir;
  struct Case {
    std::string args;
    const char* error;  // the start of the line on standard error, after "kestrova: "
  } cases[] = {
      {"--baud 9601", "--baud takes 300, 1200, 2400, 9600, 19200 or 38400, not \"9601\""},
      {"--baud", "--baud needs N after it"},
      {"--protocol rts", "--protocol takes xon, cts, dsr, dcd, blind or query, not \"rts\""},
      {"--timeout -1", "--timeout takes whole seconds from 1 to 32000, not \"-1\""},
      {"--timeout 0", "--timeout takes whole seconds from 1 to 32000, not \"0\""},
      {"--timeout 32001", "--timeout takes whole seconds from 1 to 32000, not \"32001\""},
      {"--timeout 1.5", "--timeout takes whole seconds from 1 to 32000, not \"1.5\""},
      {"--port COM5", "--port takes COM1..COM4, LPT1, LPT2 or a device"},
      {"--port ttyUSB0", "--port takes COM1..COM4, LPT1, LPT2 or a device"},
      {"--port /dev/kestrova-no-such-tty", "--port: no device /dev/kestrova-no-such-tty"},
      {"--plotter ''", "--plotter takes MODEL or MODEL:SIZE"},
      {"--plotter HP7475A:", "--plotter takes MODEL or MODEL:SIZE"},
      {"--plotter NOSUCH", "--plotter: no plotter NOSUCH in "},
      {"--plotter HP7475A:Z9", "--plotter: no plotter HP7475A:Z9 in "},
      {"--header missing.hpgl", "--header: no file missing.hpgl to read"},
      {"--dxf-units feet", "--dxf-units takes mm, cm, m, inch or plotter, not \"feet\""},
      {"--trailer " + std::string(80, 'x'), "--trailer takes a file name of at most 79 characters"},
  };
  for (const Case& c : cases) {
    for (const char* action : {"--show-settings ", "-D part7 "}) {
      SCOPED_TRACE(action + c.args);
      const ProgramRun r = runIn(dir, action + c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind(std::string("kestrova: ") + c.error, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// A DXF in millimetres or inches: the header says so (ezdxf reads it), and a
// line 10160 plotter units long is 254 mm or 10 inches exactly.
TEST(RunSettingsCli, DxfUnitsAreSaidInTheHeaderAndExact) {
  TempDir dir;
  writeWholeFile(dir.file("part7.plt"), "IN;SP1;PA0,0;PD10160,0;PU;");
  const struct {
    const char* units;
    const char* insunits;
    const char* end;
  } cases[] = {{"mm", "4", "254.000000"}, {"inch", "1", "10.000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string out = std::string("part7-") + c.units + ".dxf";
    const ProgramRun r = runIn(dir, std::string("-q --dxf-units ") + c.units + " -o " + out + " -D part7");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dxf = readWholeFile(dir.file(out));
    EXPECT_NE(dxf.find(std::string("$INSUNITS\r\n 70\r\n") + c.insunits + "\r\n"), std::string::npos);
    EXPECT_NE(dxf.find(std::string(" 11\r\n") + c.end + "\r\n"), std::string::npos) << dxf;
    if (test::ezdxfAvailable()) {
      int status = -1;
      const std::string units =
          runShell("/usr/bin/python3 -c 'import ezdxf,sys; print(ezdxf.readfile(sys.argv[1])"
                   ".header[\"$INSUNITS\"])' " + shellQuote(dir.file(out)), &status);
      EXPECT_EQ(units, std::string(c.insunits) + "\n");
    }
  }
  // With the built-in factor the header has no unit: the output of earlier
  // versions (unless this build's program file holds another factor).
  if (shownLine(runIn(dir, "--show-settings").out, "DXF Scale Factor").rfind("0.001000 ", 0) == 0) {
    ASSERT_EQ(runIn(dir, "-q -o plain.dxf -D part7").status, 0);
    EXPECT_EQ(readWholeFile(dir.file("plain.dxf")).find("$INSUNITS"), std::string::npos);
  }
}

// -P with the port, speed, protocol and header of the command line: the
// simulated plotter at 19200 baud gets the header and the plot.
TEST(RunSettingsCli, APlotIsSentWithTheRunsSettings) {
  TempDir dir;
  test::SimulatedPlotter plotter;
  ASSERT_TRUE(plotter.ok());
  writeWholeFile(dir.file("part7.plt"), "IN;SP1;PA0,0;PD100,100;PU;");
  writeWholeFile(dir.file("head.hpgl"), "IN;VS10;");
  const ProgramRun r = runIn(dir, "-P part7 --port " + shellQuote(plotter.slaveName()) +
                                      " --baud 19200 --protocol blind --timeout 5 --header head.hpgl");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kestrova: sent part7.plt to COM1 " + plotter.slaveName() +
                       " (34 bytes with the header)\n");
  const std::string expected = "IN;VS10;IN;SP1;PA0,0;PD100,100;PU;";
  ASSERT_TRUE(plotter.waitForArrived(expected.size()));
  const std::vector<uint8_t> bytes = plotter.received();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

}  // namespace
}  // namespace kestrova::e2e
