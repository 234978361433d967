// The bibliography lookup.
#include "bibliography.hpp"

#include <system_error>

#include "orvel/project.hpp"

namespace orvel::lsp {
namespace fs = std::filesystem;
namespace {

std::optional<std::vector<cite::BibEntry>> load_entries(const fs::path& path) {
  auto entries = cite::load(path);
  if (!entries) return std::nullopt;
  return std::move(entries).value();
}

}  // namespace

std::optional<std::vector<cite::BibEntry>> find_bib_in_dir(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;  // the listing broke off
    // refs.bib yes; refs.BIB, refs.bibtex and a bare .bib no.
    if (cite::extension_of(it->path().filename().native()) == "bib")
      return load_entries(it->path());
  }
  return std::nullopt;
}

std::vector<cite::BibEntry> find_bibliography(const fs::path& document) {
  if (auto project = project::Project::discover(document)) {
    if (const auto& named = project->manifest.project.bibliography) {
      const fs::path path = project->root / *named;  // an absolute path replaces the root
      std::error_code ec;
      if (fs::exists(path, ec))
        return load_entries(path).value_or(std::vector<cite::BibEntry>{});
    }
    if (auto entries = find_bib_in_dir(project->root)) return std::move(*entries);
  }
  if (document.has_parent_path()) {
    if (auto entries = find_bib_in_dir(document.parent_path())) return std::move(*entries);
  }
  return {};
}

}  // namespace orvel::lsp
