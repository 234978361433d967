// Replacing a file's content atomically on Windows: a temporary file beside it, put in its place
// by ReplaceFileW (or a rename over it).
#include <atomic>
#include <cstdio>

#include "windows/windows.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;
using windows::describe;
using windows::Handle;
using windows::kShareAll;
using windows::write_whole;

std::optional<std::string> replace_file_content(const fs::path& path, std::string_view content) {
  const auto failure = [&](const std::string& what, DWORD code) {
    return "writing " + path_to_utf8(path) + ": " + what + ": " + describe(code);
  };
  std::error_code ec;
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) return failure("resolving the link", ERROR_PATH_NOT_FOUND);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return failure("looking at the file", ::GetLastError());
  // The file is replaced, not written into, so the folder's permission would let a read-only
  // file, or one the user may not write, be rewritten all the same: ask about the file itself.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return "writing " + path_to_utf8(path) + ": " + describe(ERROR_ACCESS_DENIED);
  {
    const Handle probe(::CreateFileW(target.c_str(), FILE_WRITE_DATA, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return "writing " + path_to_utf8(path) + ": " + describe(::GetLastError());
  }

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(L".");
  static std::atomic<unsigned> counter{0};
  fs::path temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".orvel-fix-%08lx%04x", ::GetCurrentProcessId(),
                  (counter++ ^ ::GetTickCount()) & 0xffff);
    temp = dir / (L"." + target.filename().native() + suffix);
    created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE)
    return failure("creating a temporary file", ::GetLastError());

  DWORD err = 0;
  std::string step;
  {
    const Handle file(created);
    if (!write_whole(file.get(), content) || !::FlushFileBuffers(file.get())) {
      err = ::GetLastError();
      step = "writing the temporary file";
    }
  }
  // The new file takes the original's attributes (hidden, archive, not indexed and so on).
  if (err == 0 && !::SetFileAttributesW(temp.c_str(), attributes & ~FILE_ATTRIBUTE_NORMAL &
                                                          ~FILE_ATTRIBUTE_TEMPORARY)) {
    err = ::GetLastError();
    step = "setting the attributes";
  }
  // ReplaceFileW keeps the original's security and creation time as well; where the volume
  // cannot do that, a rename over the original still replaces it atomically.
  if (err == 0 &&
      !::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr) &&
      !::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = ::GetLastError();
    step = "renaming the temporary file";
  }
  if (err != 0) {
    ::DeleteFileW(temp.c_str());
    return failure(step, err);
  }
  return std::nullopt;
}

}  // namespace orvel::platform
