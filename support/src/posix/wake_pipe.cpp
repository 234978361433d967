// The wake-up of a waiting read where the system has no eventfd: a pipe, written once signalled.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "posix/posix.hpp"

namespace orvel::platform::posix {

Wake::Wake() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  for (const int fd : fds) {
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    (void)::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  read_ = fds[0];
  write_ = fds[1];
}

Wake::~Wake() {
  ::close(read_);
  ::close(write_);
}

void Wake::signal() {
  const char one = 1;
  // A full pipe is signalled already.
  while (::write(write_, &one, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace orvel::platform::posix
