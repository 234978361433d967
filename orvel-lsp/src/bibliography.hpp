// Finding the bibliography that belongs to a document: through the project manifest, or the
// first .bib file in the project root or the document's own directory. Read afresh every time.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "orvel/cite.hpp"

namespace orvel::lsp {

// The entries of the bibliography of the document at `document`; empty when there is none or
// it cannot be read.
[[nodiscard]] std::vector<cite::BibEntry> find_bibliography(const std::filesystem::path& document);

// The entries of the first file named *.bib that listing `dir` yields; nothing when there is
// none, the directory cannot be listed, or that file cannot be loaded.
[[nodiscard]] std::optional<std::vector<cite::BibEntry>> find_bib_in_dir(
    const std::filesystem::path& dir);

}  // namespace orvel::lsp
