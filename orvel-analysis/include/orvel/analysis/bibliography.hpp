// Finding the bibliography that belongs to a document: through the project manifest, or the
// first .bib file in the project root or the document's own directory. Each lookup reads the
// files afresh; the server remembers the keys by the file's identity (bibliography_cache.hpp).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvel/cite.hpp"
#include "orvel/error.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"
#include "orvel/project.hpp"

namespace orvel::analysis {

// What one lookup looked at, in order, so that its outcome can be explained.
struct BibliographyTrace {
  // One bibliography file that was read.
  struct Load {
    std::filesystem::path file;
    std::optional<Error> error;  // why it could not be read; nothing when it was
    std::size_t entries = 0;
  };
  // One directory listed for a *.bib file.
  struct Scan {
    std::filesystem::path dir;
    std::optional<std::filesystem::path> found;  // the first *.bib file, which was then read
  };

  std::vector<project::PassedOver> passed_over;   // manifests that failed to load, nearest first
  std::optional<std::filesystem::path> manifest;  // the manifest that was used
  std::optional<project::Project> project;        // and the project it made
  std::optional<std::filesystem::path> named;     // the file it names, joined with its root
  bool named_exists = false;                      // something exists at `named`
  std::vector<Scan> scans;                        // in order
  std::vector<Load> loads;                        // the result is the last one, if it was read
};

template <class Entries>
struct BibliographyLookup {
  Entries entries;  // empty when there is no bibliography or it cannot be read
  BibliographyTrace trace;
};

// The first file named *.bib that listing `dir` yields; nothing when there is none or the
// directory cannot be listed.
[[nodiscard]] std::optional<std::filesystem::path> first_bib_in_dir(
    const std::filesystem::path& dir);

// The bibliography lookup for the document at `document`, with `load(path)` reading one file
// into a Result of a list (cite::load for whole entries).
template <class Loader>
[[nodiscard]] auto lookup_bibliography(const std::filesystem::path& document, Loader&& load) {
  using Entries = std::remove_cvref_t<decltype(load(document).value())>;
  BibliographyLookup<Entries> out{};
  BibliographyTrace& trace = out.trace;

  const auto read = [&](const std::filesystem::path& file) -> std::optional<Entries> {
    auto loaded = load(file);
    if (!loaded) {
      trace.loads.push_back({file, loaded.error(), 0});
      return std::nullopt;
    }
    trace.loads.push_back({file, std::nullopt, loaded.value().size()});
    return std::move(loaded).value();
  };
  // The first *.bib file of `dir`; nothing when there is none, and also when it cannot be read:
  // later files are not looked at.
  const auto scan = [&](const std::filesystem::path& dir) -> std::optional<Entries> {
    const std::optional<std::filesystem::path> file = first_bib_in_dir(dir);
    trace.scans.push_back({dir, file});
    if (!file) return std::nullopt;
    return read(*file);
  };

  if (auto project = project::Project::discover(document, &trace.passed_over)) {
    trace.manifest = project->root / "orvel.toml";
    trace.project = project;
    if (const auto& named = project->manifest.project.bibliography) {
      trace.named =
          project->root / platform::path_from_utf8(*named);  // an absolute path replaces the root
      std::error_code ec;
      trace.named_exists = std::filesystem::exists(*trace.named, ec);
      if (trace.named_exists) {
        if (auto entries = read(*trace.named)) out.entries = std::move(*entries);
        return out;
      }
    }
    if (auto entries = scan(project->root)) {
      out.entries = std::move(*entries);
      return out;
    }
  }
  if (document.has_parent_path()) {
    if (auto entries = scan(document.parent_path())) out.entries = std::move(*entries);
  }
  return out;
}

// The entries of the bibliography of the document at `document`; empty when there is none or
// it cannot be read.
[[nodiscard]] std::vector<cite::BibEntry> find_bibliography(const std::filesystem::path& document);

// The keys of that same bibliography, read without the titles (all the analysis needs).
[[nodiscard]] BibliographyLookup<std::vector<std::string>> lookup_bibliography_keys(
    const std::filesystem::path& document);

// The set of `keys`; duplicates collapse.
[[nodiscard]] StringSet key_set(std::vector<std::string> keys);

}  // namespace orvel::analysis
