// Document symbols: the headings of a document, as a flat list.
#pragma once

#include <string_view>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "orvel/md.hpp"

namespace orvel::analysis {

// One symbol per heading of `outline` (the headings of `text`), in document order, each
// ranging over the heading's first line.
[[nodiscard]] std::vector<DocumentSymbol> document_symbols(
    std::string_view text, const std::vector<md::OutlineEntry>& outline);

}  // namespace orvel::analysis
