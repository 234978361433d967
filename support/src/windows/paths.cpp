// Paths on Windows: UTF-16 names, converted to and from UTF-8; drive letters and shares.
#include <algorithm>

#include "windows/windows.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;
using windows::holds_nul;

bool exists(const std::wstring& path) {
  return !holds_nul(path) && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::size_t> walk_floor(const fs::path& path) {
  const std::wstring& p = path.native();
  const auto sep = [&](std::size_t i) { return i < p.size() && is_separator(p[i]); };
  const auto letter = [&](std::size_t i) {
    return i + 1 < p.size() && p[i + 1] == L':' &&
           ((p[i] >= L'a' && p[i] <= L'z') || (p[i] >= L'A' && p[i] <= L'Z'));
  };
  // The end of "server\share\" from `at`, or nothing when either name is missing.
  const auto share = [&](std::size_t at) -> std::optional<std::size_t> {
    std::size_t i = at;
    while (i < p.size() && !sep(i)) ++i;
    if (i == at || !sep(i)) return std::nullopt;
    const std::size_t name = ++i;
    while (i < p.size() && !sep(i)) ++i;
    if (i == name) return std::nullopt;
    return sep(i) ? i + 1 : i;
  };
  if (sep(0) && sep(1)) {
    const bool local = p.size() > 2 && p[2] == L'?';
    if ((local || (p.size() > 2 && p[2] == L'.')) && (p.size() == 3 || sep(3))) {
      // "\\?\C:\" and "\\?\UNC\server\share\" may be walked down to their volume; every other
      // "\\?\" or "\\.\" path names a device or a volume by its own name: no walk.
      if (!local) return std::nullopt;
      if (letter(4)) return sep(6) ? 7 : 6;
      if (p.compare(4, 3, L"UNC") == 0 && sep(7)) return share(8);
      return std::nullopt;
    }
    return share(2);
  }
  if (letter(0)) return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
}

namespace {

bool is_drive(std::string_view s) {  // "c:" and the like, at the start of `s`
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

}  // namespace

std::optional<fs::path> path_of_file_uri(std::string_view host, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  if (!host.empty() && host != "localhost") {
    // \\server\share\...: a share needs its name.
    if (path.size() < 2 || path[0] != '/' || path[1] == '/') return std::nullopt;
    out = "\\\\";
    out += host;
    out += path;
  } else if (path.size() >= 3 && path[0] == '/' && is_drive(path.substr(1)) &&
             (path.size() == 3 || path[3] == '/')) {
    out = path.substr(1);
    if (out.size() == 2) out += '/';
    out[0] = static_cast<char>(out[0] >= 'a' ? out[0] - ('a' - 'A') : out[0]);
  } else {
    out = path;
  }
  std::replace(out.begin(), out.end(), '/', '\\');
  fs::path result = path_from_utf8(out);
  // "\\.\pipe\x", "\\?\Volume{...}": not files a document lives in.
  if (!walk_floor(result)) return std::nullopt;
  return result;
}

FileUriParts file_uri_parts(const fs::path& path) {
  std::string p = path_to_utf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.starts_with("//?/UNC/")) {
    p = "/" + p.substr(7);
  } else if (p.starts_with("//?/") && is_drive(std::string_view(p).substr(4))) {
    p = p.substr(4);
  }
  FileUriParts out;
  if (p.starts_with("//")) {
    const std::size_t end = std::min(p.find('/', 2), p.size());
    out.host = p.substr(2, end - 2);
    out.path = p.substr(end);
  } else if (is_drive(p)) {
    p[0] = static_cast<char>(p[0] <= 'Z' ? p[0] + ('a' - 'A') : p[0]);
    out.path = "/" + p;
  } else {
    out.path = std::move(p);
  }
  return out;
}

fs::path path_from_utf8(std::string_view utf8) {
  // Not the path's own conversion, which throws at invalid UTF-8: an invalid byte becomes
  // U+FFFD, a name no file has.
  std::wstring wide;
  if (!utf8.empty()) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return fs::path(std::move(wide));
}

std::string path_to_utf8(const fs::path& path) {
  const std::wstring& wide = path.native();
  std::string out;
  if (!wide.empty()) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

}  // namespace orvel::platform
