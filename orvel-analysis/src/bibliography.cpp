// The bibliography lookup.
#include "orvel/analysis/bibliography.hpp"

#include <system_error>

#include "orvel/platform.hpp"

namespace orvel::analysis {
namespace fs = std::filesystem;

// The first match in the listing's order is returned, and the filesystem decides that order; a
// folder that cannot be opened, or a listing that fails partway, gives nothing rather than a
// partial result.
std::optional<fs::path> first_bib_in_dir(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;  // the listing broke off
    // refs.bib yes; refs.BIB, refs.bibtex and a bare .bib no.
    if (cite::extension_of(platform::path_to_utf8(it->path().filename())) == "bib")
      return it->path();
  }
  return std::nullopt;
}

// Full entries are read, and only they are kept; the lookup's trace is dropped.
std::vector<cite::BibEntry> find_bibliography(const fs::path& document) {
  return lookup_bibliography(
             document,
             [](const fs::path& file, cite::Readers readers) { return cite::load(file, readers); })
      .entries;
}

// Only the keys are read, with no file already opened passed in.
BibliographyLookup<std::vector<std::string>> lookup_bibliography_keys(
    const fs::path& document, std::optional<std::string_view> text) {
  return lookup_bibliography(
      document,
      [](const fs::path& file, cite::Readers readers) {
        return cite::load_keys(file, nullptr, readers);
      },
      text);
}

// Duplicate keys collapse, so the set may be smaller than the list: ["a", "b", "a"] gives a set of
// 2.
StringSet key_set(std::vector<std::string> keys) {
  StringSet set;
  set.reserve(keys.size());
  for (std::string& key : keys) set.insert(std::move(key));
  return set;
}

}  // namespace orvel::analysis
