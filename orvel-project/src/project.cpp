// Loading one manifest, and finding the nearest usable one above a path.
#include "orvel/project.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "orvel/book.hpp"
#include "orvel/error.hpp"
#include "orvel/file.hpp"
#include "orvel/platform.hpp"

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

constexpr std::string_view kManifestName = "orvel.toml";

// The walk of markdown_files and, with `book`, of book_files.
void collect_chapters(const fs::path& dir, bool book, std::vector<fs::path>& out,
                      std::vector<Unlisted>& unlisted, std::vector<fs::path>* listed,
                      const std::function<void(const fs::path&)>& entering) {
  if (entering) entering(dir);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    unlisted.push_back({dir, ec});
    return;
  }
  if (listed != nullptr) listed->push_back(dir);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
      const std::string name = platform::path_to_utf8(path.filename());
      if (!name.starts_with('.') && (!book || !is_skipped_folder(name)))
        collect_chapters(path, book, out, unlisted, listed, entering);
    } else if ((book ? is_chapter_name(platform::path_to_utf8(path.filename()))
                     : path.extension() == ".md") &&
               it->is_regular_file(kind_ec)) {
      out.push_back(path);
    }
  }
  if (ec) unlisted.push_back({dir, ec});
}

}  // namespace

std::vector<fs::path> markdown_files(const fs::path& dir, std::vector<Unlisted>& unlisted,
                                     std::vector<fs::path>* listed,
                                     const std::function<void(const fs::path&)>& entering) {
  std::vector<fs::path> found;
  collect_chapters(dir, false, found, unlisted, listed, entering);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<fs::path> book_files(const fs::path& dir, std::vector<Unlisted>& unlisted,
                                 std::vector<fs::path>* listed,
                                 const std::function<void(const fs::path&)>& entering) {
  std::vector<fs::path> found;
  collect_chapters(dir, true, found, unlisted, listed, entering);
  std::sort(found.begin(), found.end());
  return found;
}

Result<Project> Project::load(const fs::path& manifest_path) {
  Result<std::string> text = read_text_file(manifest_path);
  if (!text) return text.error();
  Result<Manifest> manifest = parse_manifest(text.value());
  if (!manifest) return Error("parsing orvel.toml", manifest.error());
  fs::path root = manifest_path.parent_path();
  if (root.empty()) root = ".";
  return Project{std::move(root), std::move(manifest).value()};
}

std::optional<Project> Project::discover(const fs::path& path,
                                         std::vector<PassedOver>* passed_over) {
  if (path.empty()) return std::nullopt;
  // The walk is lexical: links and ".." are taken as written, so a relative path ends at the
  // current directory (the empty path) and never climbs above it. Every directory of the walk is
  // a prefix of the first one, so the candidates are built in one buffer: a step costs the
  // length of the component it removes, not of the whole path.
  const fs::path start = is_existing_directory(path) ? path : path.parent_path();
  // The walk ends at the root ("/", "C:\\", "\\\\server\\share\\"), tried last; a path no walk may
  // climb (a device path) finds nothing.
  const std::optional<std::size_t> floor = platform::walk_floor(start);
  if (!floor) return std::nullopt;
  using String = fs::path::string_type;
  const String& dir = start.native();
  const std::size_t first_nul = dir.find(fs::path::value_type{});

  // The end of each component above the floor, first to last.
  std::vector<std::size_t> ends;
  for (std::size_t at = *floor; at < dir.size();) {
    while (at < dir.size() && platform::is_separator(dir[at])) ++at;
    if (at == dir.size()) break;
    while (at < dir.size() && !platform::is_separator(dir[at])) ++at;
    ends.push_back(at);
  }

  String candidate;
  candidate.reserve(dir.size() + kManifestName.size() + 1);
  candidate = dir;
  // Tries the manifest in the directory dir[0, length).
  const auto try_directory = [&](std::size_t length) -> std::optional<Project> {
    candidate.resize(length);
    if (length > 0 && !platform::is_separator(candidate.back()))
      candidate += fs::path::preferred_separator;
    candidate.append(kManifestName.begin(), kManifestName.end());
    // A NUL would cut the system's view of the path short.
    if (length > first_nul || !platform::exists(candidate)) return std::nullopt;
    fs::path manifest = candidate;
    Result<Project> project = load(manifest);
    if (project) return std::move(project).value();
    if (passed_over != nullptr) passed_over->push_back({std::move(manifest), project.error()});
    return std::nullopt;
  };

  if (auto found = try_directory(dir.size())) return found;
  if (ends.empty()) return std::nullopt;  // the empty path, or the root directory
  // "a/b/" and "a/b" name the same candidate; it was tried already.
  std::size_t i = ends.size() - 1;
  while (i-- > 0) {
    if (auto found = try_directory(ends[i])) return found;
  }
  // Then the root directory, or for a relative path the current directory (the empty path).
  return try_directory(*floor);
}

}  // namespace orvel::project
