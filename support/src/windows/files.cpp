// Reading a regular file on Windows.
#include "windows/windows.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;
using windows::Handle;
using windows::holds_nul;
using windows::identity_of;
using windows::kShareAll;
using windows::os_error;

std::optional<Error> read_regular_file(const fs::path& path,
                                       const std::function<void(const OpenedFile&)>& opened,
                                       const std::function<void(std::string_view)>& take) {
  const std::wstring& native = path.native();
  if (holds_nul(native)) return Error("path contains a NUL byte");
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return os_error(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Error("not a regular file");
  const Handle file(::CreateFileW(native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return os_error(::GetLastError());
  // A device name (NUL, CON, COM1) opens a device, not a file.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return Error("not a regular file");
  const std::optional<FileIdentity> identity = identity_of(file.get());
  if (!identity) return os_error(::GetLastError());
  opened(OpenedFile{*identity, false, std::nullopt});
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr))
      return os_error(::GetLastError());
    if (got == 0) break;
    take(std::string_view(chunk, got));
  }
  return std::nullopt;
}

void prefault(char*, std::size_t) {}

}  // namespace orvel::platform
