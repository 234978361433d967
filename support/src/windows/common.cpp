// What the Windows sources share.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "windows/windows.hpp"

namespace orvel::platform::windows {
namespace fs = std::filesystem;

std::string describe(DWORD code) {
  struct Mapping {
    DWORD code;
    int err;
  };
  static constexpr Mapping kMappings[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
  };
  for (const Mapping& m : kMappings)
    if (m.code == code) return std::strerror(m.err);
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) {
    std::wstring_view w(text, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L'.'))
      w.remove_suffix(1);
    out = path_to_utf8(fs::path(std::wstring(w)));
  }
  if (text != nullptr) ::LocalFree(text);
  if (out.empty()) out = "Windows error " + std::to_string(code);
  return out;
}

HANDLE os_handle(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool write_whole(HANDLE h, std::string_view piece) {
  while (!piece.empty()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, piece.data(), want, &wrote, nullptr) || wrote == 0) return false;
    piece.remove_prefix(wrote);
  }
  return true;
}

}  // namespace orvel::platform::windows
