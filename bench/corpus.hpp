// Deterministic generated inputs for the benchmarks: a manuscript with the usual mix of prose,
// headings, lists, fences, typographic characters, citations and labels, and bibliographies.
#pragma once

#include <cstddef>
#include <string>

namespace orvel::bench {

struct ManuscriptShape {
  std::size_t bytes = 1 << 20;  // approximate size of the text
  std::size_t headings = 2000;
  std::size_t citations = 2000;  // of bibliography keys bib0 .. bib{entries-1}
  std::size_t labels = 500;      // {#sec:N} blocks, each cross-referenced once
  std::size_t bib_entries = 10000;
  bool typographic = true;  // a curly quote or dash about once per 200 bytes
};

// A manuscript of about `shape.bytes` bytes.
std::string manuscript(const ManuscriptShape& shape);

// A BibTeX file with `entries` entries keyed bib0, bib1, ... (about 300 bytes each).
std::string bibtex(std::size_t entries);

// The same entries as a CSL-JSON array.
std::string csl_json(std::size_t entries);

// A writer's library: entries keyed bib{first} .. bib{first + entries - 1}, by authors of
// varied family names (Smith among them), in one of the formats a bibliography is read in.
// Entries of the same number are the same in every format.
enum class LibraryFormat { bibtex, csl_json, csl_yaml };
std::string library(LibraryFormat format, std::size_t entries, std::size_t first = 0);

}  // namespace orvel::bench
