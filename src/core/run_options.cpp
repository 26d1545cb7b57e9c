#include "core/run_options.h"

namespace kestrova {

RunOptions runOptions;

}  // namespace kestrova
