// Reading a whole regular file as UTF-8 text, whole or in pieces, without blocking on special
// files.
#include "orvel/file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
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

// The regular file at `path`, open for reading, and its size when opened; errors as
// read_text_file gives them.
struct OpenFile {
  int fd;
  std::size_t size;
};

Result<OpenFile> open_regular(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return Error("path contains a NUL byte");
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  // O_NONBLOCK: if the path was swapped for a FIFO since the check, open must not wait.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  return OpenFile{fd, static_cast<std::size_t>(st.st_size)};
}

// Reads `fd` to its end through a small buffer, handing each piece read to `take`; closes it.
// The error number of a failed read, or 0.
template <class Take>
int read_all(int fd, Take take) {
  char chunk[64 * 1024];
  int err = 0;
  for (;;) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    take(std::string_view(chunk, static_cast<std::size_t>(r)));
  }
  ::close(fd);
  return err;
}

Error invalid_utf8(std::size_t at) {
  return Error("stream did not contain valid UTF-8 (invalid byte at offset " + std::to_string(at) +
               ")");
}

// The check of utf8::first_invalid over a text handed over in pieces cut anywhere: a sequence
// cut by the end of a piece is held back and decoded whole, with the start of the next.
class Utf8Check {
 public:
  // Checks the next piece; false from the first invalid byte on.
  bool feed(std::string_view piece) {
    if (bad_) return false;
    std::size_t from = 0;
    if (held_ > 0) {
      // Complete the held-back sequence from the piece's first bytes.
      const std::size_t more = std::min(piece.size(), sizeof held_bytes_ - held_);
      char buf[sizeof held_bytes_];
      std::memcpy(buf, held_bytes_, held_);
      std::memcpy(buf + held_, piece.data(), more);
      const std::string_view joined(buf, held_ + more);
      if (joined.size() < sequence_length(joined[0])) {
        std::memcpy(held_bytes_ + held_, piece.data(), more);
        held_ += more;
        offset_ += piece.size();
        return true;
      }
      const utf8::Char c = utf8::decode(joined, 0);
      if (c.cp == 0xFFFD && c.len == 1) {
        bad_ = offset_ - held_;
        return false;
      }
      from = c.len - held_;
      held_ = 0;
    }
    // Hold back a sequence the piece's end cuts.
    std::size_t end = piece.size();
    for (std::size_t back = 1; back <= 3 && back <= end - from; ++back) {
      const char c = piece[end - back];
      if (utf8::is_continuation(c)) continue;
      if (sequence_length(c) > back) {
        std::memcpy(held_bytes_, piece.data() + end - back, back);
        held_ = back;
        end -= back;
      }
      break;
    }
    const std::string_view checked = piece.substr(from, end - from);
    if (const std::size_t bad = utf8::first_invalid(checked); bad != checked.size()) {
      bad_ = offset_ + from + bad;
      return false;
    }
    offset_ += piece.size();
    return true;
  }

  // The offset of the first invalid byte of the whole text, if any.
  [[nodiscard]] std::optional<std::size_t> finish() const {
    if (bad_) return bad_;
    if (held_ > 0) return offset_ - held_;  // a sequence cut by the end of the text
    return std::nullopt;
  }

 private:
  // How many bytes the sequence that `lead` starts needs to be well-formed; 1 for a byte that
  // starts none.
  static std::size_t sequence_length(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 1;
  }

  std::size_t offset_ = 0;  // bytes handed over before the current piece
  char held_bytes_[4] = {};
  std::size_t held_ = 0;
  std::optional<std::size_t> bad_;
};

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path) {
  const auto fail = [&](Error cause) {
    return Error("reading " + path.string(), std::move(cause));
  };
  Result<OpenFile> file = open_regular(path);
  if (!file) return fail(file.error());
  // Read through a small buffer into reserved storage: the text's pages are written once, by
  // the copy, never zero-filled first, and a file read whole needs no room past its size.
  std::string text;
  text.reserve(file.value().size);
  populate(text.data(), text.capacity());
  const int err = read_all(file.value().fd, [&](std::string_view piece) { text.append(piece); });
  if (err != 0) return fail(os_error(err));
  const std::size_t bad = utf8::first_invalid(text);
  if (bad != text.size()) return fail(invalid_utf8(bad));
  return text;
}

std::optional<Error> read_text_file_in_pieces(const std::filesystem::path& path,
                                              const std::function<void(std::string_view)>& take) {
  const auto fail = [&](Error cause) {
    return Error("reading " + path.string(), std::move(cause));
  };
  Result<OpenFile> file = open_regular(path);
  if (!file) return fail(file.error());
  Utf8Check check;
  const int err = read_all(file.value().fd, [&](std::string_view piece) {
    if (check.feed(piece)) take(piece);
  });
  if (err != 0) return fail(os_error(err));
  if (const auto bad = check.finish()) return fail(invalid_utf8(*bad));
  return std::nullopt;
}

}  // namespace orvel
