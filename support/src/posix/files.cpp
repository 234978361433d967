// Reading a regular file on POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "posix/posix.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;
using posix::holds_nul;
using posix::identity_of;
using posix::os_error;

std::optional<Error> read_regular_file(const fs::path& path,
                                       const std::function<void(const OpenedFile&)>& opened,
                                       const std::function<void(std::string_view)>& take) {
  const std::string& native = path.native();
  if (holds_nul(path)) return Error("path contains a NUL byte");
  struct stat st {};
  // O_NONBLOCK: if the path was swapped for a FIFO since the check, open must not wait.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (::lstat(native.c_str(), &st) != 0) return os_error(errno);
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::stat(native.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  const int fd = ::open(native.c_str(), kFlags);
  if (fd < 0) return os_error(errno);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return os_error(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error("not a regular file");
  }
  opened(OpenedFile{identity_of(st), !link && st.st_nlink == 1, std::nullopt});
  char chunk[64 * 1024];
  int err = 0;
  std::uint64_t got = 0;
  for (;;) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    take(std::string_view(chunk, static_cast<std::size_t>(r)));
    got += static_cast<std::uint64_t>(r);
    // A read that gave less than asked and reached the size the file had when it was opened ends
    // the reading: the next read would give nothing, and a write after this read is one made
    // after the reading either way.
    if (static_cast<std::size_t>(r) < sizeof chunk && got == static_cast<std::uint64_t>(st.st_size))
      break;
  }
  ::close(fd);
  if (err != 0) return os_error(err);
  return std::nullopt;
}

void prefault(char* data, std::size_t size) {
  // Many times faster than faulting page by page on virtual machines. Nothing happens where the
  // kernel does not know the request.
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (size < 64 * page) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace orvel::platform
