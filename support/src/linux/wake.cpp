// The wake-up of a waiting read on Linux: an eventfd, one descriptor for both ends.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "posix/posix.hpp"

namespace orvel::platform::posix {

Wake::Wake() : read_(::eventfd(0, EFD_CLOEXEC)) {
  if (read_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  write_ = read_;
}

Wake::~Wake() {
  ::close(read_);
}

void Wake::signal() {
  const std::uint64_t one = 1;
  while (::write(write_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace orvel::platform::posix
