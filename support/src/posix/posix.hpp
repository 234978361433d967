// What the POSIX sources of the platform layer share. The sources in posix/ hold what Linux and
// macOS have in common; those in linux/ what differs (a file's times, the watch, the wake-up).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <filesystem>

#include "orvel/error.hpp"
#include "orvel/platform.hpp"

namespace orvel::platform::posix {

// The error of errno `err`, in the C library's words.
[[nodiscard]] Error os_error(int err);

// Whether `path` holds a NUL byte, which would cut it short in every system call.
[[nodiscard]] bool holds_nul(const std::filesystem::path& path);

[[nodiscard]] inline std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The identity of the file that `st` describes (where stat(2) keeps the times is the system's
// own).
[[nodiscard]] FileIdentity identity_of(const struct stat& st);

// A wake-up that another thread signals and poll(2) waits for: its descriptor becomes readable
// once signalled, and stays so.
class Wake {
 public:
  // Throws std::system_error when it cannot be made.
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;

  [[nodiscard]] int fd() const { return read_; }
  // Callable from any thread.
  void signal();

 private:
  int read_ = -1;
  int write_ = -1;
};

}  // namespace orvel::platform::posix
