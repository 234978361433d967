// A file's identity on Windows: its volume serial number and file index, its size and times; and
// the wall clock they are compared with.
#include "windows/windows.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;
using windows::Handle;
using windows::holds_nul;
using windows::kShareAll;
using windows::unix_ns;

std::optional<FileIdentity> windows::identity_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  return FileIdentity{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                info.nFileSizeLow),
      unix_ns(info.ftLastWriteTime), unix_ns(basic.ChangeTime.QuadPart)};
}

std::optional<FileIdentity> identify(const fs::path& path) {
  const std::wstring& native = path.native();
  if (holds_nul(native)) return std::nullopt;
  // No access asked for: only the file's information is read. BACKUP_SEMANTICS opens a folder
  // too.
  const Handle file(::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  return windows::identity_of(file.get());
}

std::int64_t wall_clock_ns() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return unix_ns(now);
}

}  // namespace orvel::platform
