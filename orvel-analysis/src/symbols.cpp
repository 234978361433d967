// Document symbols.
#include "orvel/analysis/symbols.hpp"

#include <string>

namespace orvel::analysis {

std::vector<DocumentSymbol> document_symbols(std::string_view text,
                                             const std::vector<md::OutlineEntry>& outline) {
  std::vector<DocumentSymbol> symbols;
  symbols.reserve(outline.size());
  PositionCursor positions(text);
  for (const md::OutlineEntry& heading : outline) {
    // To the end of the heading's first line: before the line feed, after any carriage return.
    std::size_t eol = text.find('\n', heading.start);
    if (eol == std::string_view::npos) eol = text.size();
    const Position start = positions(heading.start);
    const Range range{start, positions(eol)};
    std::string detail = "H";
    detail += std::to_string(heading.level);
    symbols.push_back({heading.title.empty() ? std::string("(untitled)") : heading.title,
                       std::move(detail), range, range});
  }
  return symbols;
}

}  // namespace orvel::analysis
