// The bibliography lookup.
#include "bibliography.hpp"

#include <system_error>

#include "orvel/project.hpp"
#include "uri.hpp"

namespace orvel::lsp {
namespace fs = std::filesystem;
namespace {

// refs.bib yes; refs.BIB, refs.bibtex and a bare .bib no.
bool has_bib_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "bib";
}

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
    if (has_bib_extension(it->path().filename().native())) return load_entries(it->path());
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

std::vector<cite::BibEntry> bibliography_for_uri(std::string_view uri) {
  const auto path = uri_to_file_path(uri);
  return path ? find_bibliography(*path) : std::vector<cite::BibEntry>{};
}

}  // namespace orvel::lsp
