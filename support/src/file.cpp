// Reading a whole regular file as UTF-8 text, without blocking on special files.
#include "orvel/file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "orvel/utf8.hpp"

namespace orvel {
namespace {

Error os_error(int err) {
  return Error(std::strerror(err));
}

// Asks the kernel to back [data, data + size) with memory now, in one call, where the copy
// would otherwise fault each fresh page in on its own (many times slower on virtual machines).
// Only a hint: nothing happens where the kernel does not know the request.
void populate(char* data, std::size_t size) {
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

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path) {
  const std::string& native = path.native();
  const auto fail = [&](Error cause) {
    return Error("reading " + path.string(), std::move(cause));
  };
  if (native.find('\0') != std::string::npos) return fail(Error("path contains a NUL byte"));

  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(Error("not a regular file"));
  // O_NONBLOCK: if the path was swapped for a FIFO since the check, open must not wait.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error(errno));
  std::string text;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(Error("not a regular file"));
  } else {
    // Read through a small buffer into reserved storage: the text's pages are written once, by
    // the copy, never zero-filled first, and a file read whole needs no room past its size.
    text.reserve(static_cast<std::size_t>(st.st_size));
    populate(text.data(), text.capacity());
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t r = ::read(fd, chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        err = errno;
        break;
      }
      if (r == 0) break;
      text.append(chunk, static_cast<std::size_t>(r));
    }
  }
  ::close(fd);
  if (err != 0) return fail(os_error(err));
  const std::size_t bad = utf8::first_invalid(text);
  if (bad != text.size())
    return fail(Error("stream did not contain valid UTF-8 (invalid byte at offset " +
                      std::to_string(bad) + ")"));
  return text;
}

}  // namespace orvel
