// The bibliography lookup.
#include "bibliography.hpp"

#include <system_error>

namespace orvel::lsp {
namespace fs = std::filesystem;

std::optional<fs::path> first_bib_in_dir(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;  // the listing broke off
    // refs.bib yes; refs.BIB, refs.bibtex and a bare .bib no.
    if (cite::extension_of(it->path().filename().native()) == "bib") return it->path();
  }
  return std::nullopt;
}

std::optional<std::vector<cite::BibEntry>> find_bib_in_dir(const fs::path& dir) {
  const std::optional<fs::path> file = first_bib_in_dir(dir);
  if (!file) return std::nullopt;
  auto entries = cite::load(*file);
  if (!entries) return std::nullopt;
  return std::move(entries).value();
}

std::vector<cite::BibEntry> find_bibliography(const fs::path& document) {
  return lookup_bibliography(document, [](const fs::path& file) { return cite::load(file); })
      .entries;
}

}  // namespace orvel::lsp
