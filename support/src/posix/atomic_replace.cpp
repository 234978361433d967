// Replacing a file's content atomically on POSIX systems: a temporary file beside it, renamed
// over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "orvel/platform.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;

std::optional<std::string> replace_file_content(const fs::path& path, std::string_view content) {
  const auto failure = [&](const std::string& what, int err) {
    return "writing " + path.string() + ": " + what + ": " + std::strerror(err);
  };
  std::error_code ec;
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) return failure("resolving the link", ec.value());
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return failure("stat", errno);
  // The file is replaced, not written into, so the directory's permission would let a file the
  // user may not write be rewritten all the same: ask about the file itself.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return "writing " + path.string() + ": " + std::strerror(errno);

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: g++ 12 at -O3 misreads a chain of + here as an overlapping copy.
  std::string name = ".";
  name += target.filename().native();
  name += ".orvel-fix-XXXXXX";
  std::string temp = (dir / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure("creating a temporary file", errno);

  int err = 0;
  std::string step;
  // Owner and group first: changing them may clear the set-user-ID and set-group-ID bits,
  // which the mode then restores.
  struct stat temp_st {};
  if (::fstat(fd, &temp_st) != 0 || ((temp_st.st_uid != st.st_uid || temp_st.st_gid != st.st_gid) &&
                                     ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
    err = errno;
    step = "keeping the owner and group";
  }
  if (err == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) {
    err = errno;
    step = "setting the mode";
  }
  for (std::size_t done = 0; err == 0 && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      step = "writing the temporary file";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) {
    err = errno;
    step = "writing the temporary file";
  }
  if (::close(fd) != 0 && err == 0) {
    err = errno;
    step = "writing the temporary file";
  }
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    step = "renaming the temporary file";
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    return failure(step, err);
  }
  return std::nullopt;
}

}  // namespace orvel::platform
