// Go to definition.
#include "orvel/analysis/definition.hpp"

#include <string>

#include "orvel/cite.hpp"

namespace orvel::analysis {

std::optional<Range> find_definition(std::string_view text, Position position) {
  const std::uint64_t offset = position_to_offset(text, position);
  for (const cite::CitationRef& r : cite::citations(text)) {
    if (r.start > offset) break;  // citations come in text order
    if (offset > r.end || !cite::is_xref(r.key)) continue;
    // No terminator: an earlier, longer label with the same beginning is found first.
    const auto found = text.find("{#" + r.key);
    if (found == std::string_view::npos) continue;
    PositionCursor positions(text);
    const Position start = positions(found + 1);
    return Range{start, positions(found + 2 + r.key.size())};
  }
  return std::nullopt;
}

}  // namespace orvel::analysis
