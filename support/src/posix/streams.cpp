// Waiting for input that another thread can end, and completed writes, on POSIX systems.
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "posix/posix.hpp"

namespace orvel::platform {

// A read waits in poll(2) on the descriptor and on a wake-up that interrupt() signals, so the
// reading thread can always be stopped and joined, even when the editor never closes its end.
struct Input::State {
  explicit State(int input) : fd(input) {}
  int fd;
  posix::Wake wake;
};

Input::Input(int fd) : state_(std::make_shared<State>(fd)) {}

Input::~Input() = default;

void Input::interrupt() {
  state_->wake.signal();
}

std::size_t Input::read_some(char* buffer, std::size_t size) {
  pollfd fds[2] = {{state_->fd, POLLIN, 0}, {state_->wake.fd(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (fds[1].revents != 0) return 0;  // interrupted
    const ssize_t n = ::read(state_->fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR && errno != EAGAIN) return 0;
  }
}

// Both pieces in one gathering write (no copy of the second), continued after partial writes.
bool write_all(int fd, std::string_view first, std::string_view second) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  iovec* part = parts;
  int count = 2;
  while (count > 0) {
    const ssize_t n = ::writev(fd, part, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= part->iov_len) {
      done -= part->iov_len;
      ++part;
      --count;
    }
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + done;
      part->iov_len -= done;
    }
  }
  return true;
}

}  // namespace orvel::platform
