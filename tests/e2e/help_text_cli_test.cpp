// --help and the manual page written from it: every environment variable the
// program reads is listed (found in the sources, so that a new one cannot be
// left out), every option, and the manual's sections.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

// The names the program's sources read from the environment: getenv("X"),
// and the helpers that wrap it. The CUPS backend is a program of its own,
// run by CUPS with CUPS's variables, and has its own usage.
std::set<std::string> variablesRead() {
  std::set<std::string> names;
  const std::regex read(R"re((?:getenv|envText|named)\("([A-Z][A-Z0-9_]+)"\))re");
  const std::string src = std::string(KESTROVA_SOURCE_DIR) + "/src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.find("/src/cups/") != std::string::npos) continue;
    const std::string text = readWholeFile(path);
    for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  return names;
}

TEST(HelpText, ListsEveryVariableReadAndTheManualHasItsSections) {
  const std::string help = runShell(shellQuote(KESTROVA_EXE) + " --help");
  const std::set<std::string> names = variablesRead();
  EXPECT_GE(names.size(), 10u) << "the scan found too little to mean anything";
  const std::string environment = help.substr(help.find("\nEnvironment:\n"));
  for (const std::string& name : names) EXPECT_NE(environment.find(name), std::string::npos) << name;
  // The variables named at run time from the port names.
  for (const char* name : {"KESTROVA_COM1", "KESTROVA_COM4", "KESTROVA_LPT1", "KESTROVA_LPT2"})
    EXPECT_NE(environment.find(name), std::string::npos) << name;
  for (const char* option : {"--plotter", "--port", "--baud", "--protocol", "--timeout", "--header",
                             "--trailer", "--show-settings", "--dxf-units"})
    EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
  // No line wider than a terminal of 80 columns shows whole.
  std::size_t start = 0, lineNumber = 1;
  for (std::size_t at; (at = help.find('\n', start)) != std::string::npos; start = at + 1, ++lineNumber)
    EXPECT_LE(at - start, 79u) << "line " << lineNumber << ": " << help.substr(start, at - start);

  const std::string manual = readWholeFile(std::string(KESTROVA_BIN_DIR) + "/kestrova.1");
  for (const char* section : {".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH ENVIRONMENT",
                              ".SH FILES", ".SH EXIT STATUS", ".SH EXAMPLES", ".SH SEE ALSO"})
    EXPECT_NE(manual.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  const std::string manualEnvironment = manual.substr(manual.find(".SH ENVIRONMENT"));
  for (const std::string& name : names) {
    std::string roff;
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manualEnvironment.find(roff), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace kestrova::e2e
