// A file's identity on Linux, where stat(2) keeps its times with nanoseconds in st_mtim and
// st_ctim; and the wall clock they are compared with.
#include <sys/stat.h>
#include <time.h>

#include "posix/posix.hpp"

namespace orvel::platform {

FileIdentity posix::identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim),
                      nanoseconds(st.st_ctim)};
}

std::optional<FileIdentity> identify(const std::filesystem::path& path) {
  struct stat st {};
  if (posix::holds_nul(path) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return posix::identity_of(st);
}

std::int64_t wall_clock_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return posix::nanoseconds(t);
}

}  // namespace orvel::platform
