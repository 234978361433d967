// What the Windows sources of the platform layer share: wide (UTF-16) names at every system call,
// UTF-8 everywhere else.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/error.hpp"
#include "orvel/platform.hpp"

namespace orvel::platform::windows {

// A Windows error told in the C library's words where it has a counterpart, as on other systems;
// the rest in the system's own.
[[nodiscard]] std::string describe(DWORD code);
[[nodiscard]] inline Error os_error(DWORD code) {
  return Error(describe(code));
}

[[nodiscard]] inline bool holds_nul(const std::wstring& native) {
  return native.find(L'\0') != std::wstring::npos;
}

// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  [[nodiscard]] HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILETIME counts 100 ns since 1601; file identities count nanoseconds since 1970.
[[nodiscard]] inline std::int64_t unix_ns(std::int64_t filetime) {
  constexpr std::int64_t kEpochDifference = 116444736000000000;  // 1601 to 1970, in 100 ns
  return (filetime - kEpochDifference) * 100;
}
[[nodiscard]] inline std::int64_t unix_ns(const FILETIME& t) {
  return unix_ns(static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                           t.dwLowDateTime));
}

// The handle of the C runtime's descriptor `fd`.
[[nodiscard]] HANDLE os_handle(int fd);

// Writes the whole of `piece` to `h`; false when a write fails.
[[nodiscard]] bool write_whole(HANDLE h, std::string_view piece);

// The identity of the open file `file`; nothing when it cannot be asked for.
[[nodiscard]] std::optional<FileIdentity> identity_of(HANDLE file);

}  // namespace orvel::platform::windows
