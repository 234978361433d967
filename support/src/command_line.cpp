// Version and usage output of the orvel executables.
#include "orvel/command_line.hpp"

#include <iostream>

namespace orvel::cli {

std::string_view version() {
  return ORVEL_VERSION;
}

int print_version(std::string_view program) {
  std::cout << program << ' ' << version() << '\n' << std::flush;
  return 0;
}

int print_help(std::string_view usage) {
  std::cout << usage << std::flush;
  return 0;
}

int usage_error(std::string_view program, std::string_view problem, std::string_view usage) {
  std::cerr << program << ": " << problem << '\n' << usage << std::flush;
  return kUsageStatus;
}

}  // namespace orvel::cli
