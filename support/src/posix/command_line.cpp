// The command line and text output on POSIX systems: the arguments are bytes, taken as UTF-8,
// and text is written as its bytes.
#include "orvel/platform.hpp"

namespace orvel::platform {

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void prepare_text_output() {}

}  // namespace orvel::platform
