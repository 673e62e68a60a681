#include "shell/app_state.h"

namespace platix {

std::string ProductTitle() { return std::string(kProductName) + " " + kProductVersion; }

}  // namespace platix
