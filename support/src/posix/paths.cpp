// Paths on POSIX systems: bytes, taken as UTF-8; "/" the only root.
#include <sys/stat.h>

#include <climits>

#include "orvel/platform.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;

bool exists(const std::string& path) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::size_t> walk_floor(const fs::path& path) {
  return path.has_root_directory() ? 1 : 0;
}

std::optional<fs::path> path_of_file_uri(std::string_view host, std::string_view path) {
  if (!host.empty() && host != "localhost") return std::nullopt;
  // A decoded NUL would silently cut the path short in every system call.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return fs::path(std::string(path));
}

FileUriParts file_uri_parts(const fs::path& path) {
  return {{}, path.native()};
}

fs::path path_from_utf8(std::string_view utf8) {
  return fs::path(std::string(utf8));
}

std::string path_to_utf8(const fs::path& path) {
  return path.native();
}

}  // namespace orvel::platform
