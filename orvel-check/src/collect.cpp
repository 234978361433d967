// Collecting the files.
#include "collect.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>

#include "orvel/platform.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

// Messages go to standard error, which keeps them apart from the report on standard output.
void report_failure(const std::string& reason) {
  std::cerr << "orvel-check: " << reason << '\n';
}

void fail(std::vector<Failure>& failures, Failure::Kind kind, const fs::path& path,
          std::string reason) {
  report_failure(reason);
  // The reason is reported before it is moved into the failure.
  failures.push_back({kind, path, std::move(reason)});
}

// Each folder that project::markdown_files could not list becomes a List failure. With a non-empty
// base, the found paths are made relative to it; for example, base "." turns "./ch/one.md" into
// "ch/one.md".
std::vector<fs::path> collect_directory(const fs::path& dir, const fs::path& base,
                                        std::vector<Failure>& failures) {
  std::vector<project::Unlisted> unlisted;
  std::vector<fs::path> found = project::markdown_files(dir, unlisted);
  for (const project::Unlisted& u : unlisted) {
    fail(failures, Failure::Kind::List, u.dir,
         "cannot list " + platform::path_to_utf8(u.dir) + ": " + u.error.message());
  }
  if (!base.empty()) {
    for (fs::path& f : found) f = f.lexically_relative(base);
  }
  return found;
}

std::vector<fs::path> collect_files(const std::vector<std::string>& paths,
                                    std::vector<Failure>& failures) {
  std::vector<fs::path> files;
  // Keys are absolute and normalised, so "ch/one.md", "./ch/one.md" and a directory's listing of
  // the same file collide. Only the first occurrence is pushed.
  std::set<fs::path> seen;  // absolute and lexically normal
  const auto add = [&](fs::path file) {
    std::error_code ec;
    if (seen.insert(fs::absolute(file, ec).lexically_normal()).second)
      files.push_back(std::move(file));
  };
  for (const std::string& arg : paths) {
    // The arguments are UTF-8 on every system.
    const fs::path path = platform::path_from_utf8(arg);
    std::error_code ec;
    // is_directory is also false when the path cannot be examined, so a missing path falls through
    // to add and fails later, when it is read.
    if (fs::is_directory(path, ec)) {
      // "." names the files as paths relative to it: ch/one.md, not ./ch/one.md.
      for (fs::path& f : collect_directory(path, arg == "." ? "." : "", failures))
        add(std::move(f));
    } else {
      add(path);  // a file that cannot be read is reported when it is read
    }
  }
  return files;
}

std::vector<std::string> manuscript_paths(const project::Project& p, const fs::path& here) {
  // Example: a root of /r seen from /r/ch becomes "..", and a manifest file "ch1.md" becomes
  // "../ch1.md" after normalising.
  const fs::path root = p.root.lexically_relative(here);
  if (p.manifest.project.files.empty()) return {platform::path_to_utf8(root)};
  std::vector<std::string> out;
  for (const std::string& file : p.manifest.project.files)
    out.push_back(
        platform::path_to_utf8((root / platform::path_from_utf8(file)).lexically_normal()));
  return out;
}

}  // namespace orvel::check
