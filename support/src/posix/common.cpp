// What the POSIX sources share.
#include <cstring>

#include "posix/posix.hpp"

namespace orvel::platform::posix {

Error os_error(int err) {
  return Error(std::strerror(err));
}

bool holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

}  // namespace orvel::platform::posix
