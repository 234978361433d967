// Go to definition.
#include "orvel/analysis/definition.hpp"

#include <string>

#include "orvel/cite.hpp"

namespace orvel::analysis {

// Collects, in text order, the key or dialect label of every citation whose span holds the offset,
// both ends included, so a cursor just after a reference still finds it.
std::vector<std::string> cross_references_at(std::string_view text, Position position,
                                             const cite::Dialects& dialects) {
  const std::uint64_t offset = position_to_offset(text, position);
  std::vector<std::string> out;
  for (cite::CitationRef& r : cite::citations(text, dialects)) {
    if (r.start > offset) break;  // citations come in text order
    if (offset > r.end) continue;
    // With no dialect, plain keys that is_xref accepts are taken; with one, only references for
    // which label_of names a label, and that label rather than the key.
    if (!dialects.any()) {
      if (cite::is_xref(r.key)) out.push_back(std::move(r.key));
    } else if (std::optional<std::string> label = cite::label_of(r, dialects)) {
      out.push_back(std::move(*label));
    }
  }
  return out;
}

std::optional<std::size_t> label_offset(std::string_view text, std::string_view label) {
  // No terminator: an earlier, longer label with the same beginning is found first.
  std::string pattern = "{#";
  pattern += label;
  // The offset is that of the "{", one byte before the "#".
  const auto found = text.find(pattern);
  if (found == std::string_view::npos) return std::nullopt;
  return found;
}

std::optional<Range> label_range(std::string_view text, std::string_view label,
                                 const cite::Dialects& dialects) {
  if (dialects.any()) {
    // With a dialect, the first definition of the label in text order gives the range of its key,
    // from key_start to key_end.
    for (const cite::LabelDefinition& d : cite::label_definitions(text, dialects)) {
      if (d.label != label) continue;
      PositionCursor positions(text);
      const Position start = positions(d.key_start);
      return Range{start, positions(d.key_end)};
    }
    return std::nullopt;
  }
  const std::optional<std::size_t> found = label_offset(text, label);
  if (!found) return std::nullopt;
  PositionCursor positions(text);
  // The range spans "#label" without the brace: for "{#fig" found at 10, it runs from offset 11 to
  // 15.
  const Position start = positions(*found + 1);
  return Range{start, positions(*found + 2 + label.size())};
}

std::optional<Range> find_definition(std::string_view text, Position position,
                                     const cite::Dialects& dialects) {
  // References are tried in text order, and the first that resolves wins.
  for (const std::string& key : cross_references_at(text, position, dialects)) {
    if (auto range = label_range(text, key, dialects)) return range;
  }
  return std::nullopt;
}

}  // namespace orvel::analysis
