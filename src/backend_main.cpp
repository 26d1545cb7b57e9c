// The CUPS backend's executable: nothing but a call into cups/.
#include "cups/backend.h"

int main(int argc, char** argv) {
  return kestrova::runBackend(argc, argv, KESTROVA_INSTALLED_DATA_DIR);
}
