// Loading one manifest, and finding the nearest usable one above a path.
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "orvel/error.hpp"
#include "orvel/file.hpp"
#include "orvel/project.hpp"

namespace orvel::project {
namespace fs = std::filesystem;

namespace {

// std::filesystem hands c_str() to the system, which would silently test the path cut at the
// first NUL; such a path names nothing.
bool has_nul(const fs::path& path) {
  return path.native().find('\0') != fs::path::string_type::npos;
}

bool is_existing_directory(const fs::path& path) {
  if (has_nul(path)) return false;
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool something_exists(const fs::path& path) {
  if (has_nul(path)) return false;
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

Result<Project> Project::load(const fs::path& manifest_path) {
  Result<std::string> text = read_text_file(manifest_path);
  if (!text) return text.error();
  Result<Manifest> manifest = parse_manifest(text.value());
  if (!manifest) return Error("parsing orvel.toml", manifest.error());
  fs::path root = manifest_path.parent_path();
  if (root.empty()) root = ".";
  return Project{std::move(root), std::move(manifest).value()};
}

std::optional<Project> Project::discover(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  // The walk is lexical: links and ".." are taken as written, so a relative path ends at the
  // current directory (the empty path) and never climbs above it.
  fs::path dir = is_existing_directory(path) ? path : path.parent_path();
  fs::path previous;
  for (;;) {
    fs::path candidate = dir / "orvel.toml";
    // "a/b/" and "a/b" name the same candidate; read it once.
    if (candidate != previous && something_exists(candidate)) {
      Result<Project> project = load(candidate);
      if (project) return std::move(project).value();
    }
    if (dir.empty() || !dir.has_relative_path()) return std::nullopt;
    fs::path parent = dir.parent_path();
    if (parent == dir) return std::nullopt;
    previous = std::move(candidate);
    dir = std::move(parent);
  }
}

}  // namespace orvel::project
