// Collecting the files.
#include "collect.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>

namespace orvel::check {
namespace fs = std::filesystem;

void report_failure(const std::string& reason) {
  std::cerr << "orvel-check: " << reason << '\n';
}

void fail(std::vector<Failure>& failures, Failure::Kind kind, const fs::path& path,
          std::string reason) {
  report_failure(reason);
  failures.push_back({kind, path, std::move(reason)});
}

namespace {

void collect_markdown(const fs::path& dir, std::vector<fs::path>& out,
                      std::vector<Failure>& failures) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    fail(failures, Failure::Kind::List, dir, "cannot list " + dir.string() + ": " + ec.message());
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
      if (!name.starts_with('.')) collect_markdown(path, out, failures);
    } else if (path.extension() == ".md" && it->is_regular_file(kind_ec)) {
      out.push_back(path);
    }
  }
  if (ec)
    fail(failures, Failure::Kind::List, dir, "cannot list " + dir.string() + ": " + ec.message());
}

}  // namespace

std::vector<fs::path> collect_directory(const fs::path& dir, const fs::path& base,
                                        std::vector<Failure>& failures) {
  std::vector<fs::path> found;
  collect_markdown(dir, found, failures);
  std::sort(found.begin(), found.end());
  if (!base.empty()) {
    for (fs::path& f : found) f = f.lexically_relative(base);
  }
  return found;
}

std::vector<fs::path> collect_files(const std::vector<std::string>& paths,
                                    std::vector<Failure>& failures) {
  std::vector<fs::path> files;
  std::set<fs::path> seen;  // absolute and lexically normal
  const auto add = [&](fs::path file) {
    std::error_code ec;
    if (seen.insert(fs::absolute(file, ec).lexically_normal()).second)
      files.push_back(std::move(file));
  };
  for (const std::string& arg : paths) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      // "." names the files as paths relative to it: ch/one.md, not ./ch/one.md.
      for (fs::path& f : collect_directory(arg, arg == "." ? "." : "", failures)) add(std::move(f));
    } else {
      add(arg);  // a file that cannot be read is reported when it is read
    }
  }
  return files;
}

std::vector<std::string> manuscript_paths(const project::Project& p, const fs::path& here) {
  const fs::path root = p.root.lexically_relative(here);
  if (p.manifest.project.files.empty()) return {root.string()};
  std::vector<std::string> out;
  for (const std::string& file : p.manifest.project.files)
    out.push_back((root / file).lexically_normal().string());
  return out;
}

}  // namespace orvel::check
