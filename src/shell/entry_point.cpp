#include "shell/entry_point.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "shell/settings_record.h"

namespace kestrova {

const char* bannerLine() { return "Kestrova " KESTROVA_VERSION " - plot file manager for pen plotters"; }

int runProgram(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The default directory is the current directory with a trailing separator.
  char cwd[kPathSize];
  if (getcwd(cwd, sizeof cwd - 1) != nullptr) {
    size_t n = std::strlen(cwd);
    if (n == 0 || cwd[n - 1] != '/') cwd[n++] = '/', cwd[n] = '\0';
    std::memcpy(defaultDirectory, cwd, n + 1);
  }
  std::printf("%s\n\n\n", bannerLine());
  return 0;
}

}  // namespace kestrova
