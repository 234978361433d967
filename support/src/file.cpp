// Reading a whole regular file as UTF-8 text, without blocking on special files.
#include "orvel/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "orvel/utf8.hpp"

namespace orvel {
namespace {

Error os_error(int err) {
  return Error(std::strerror(err));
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
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      if (got == text.size()) text.resize(text.size() * 2 + 4096);  // the file grew meanwhile
      const ssize_t r = ::read(fd, text.data() + got, text.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        err = errno;
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    text.resize(got);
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
