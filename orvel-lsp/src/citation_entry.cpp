// The bibliography entry of a citation.
#include "citation_entry.hpp"

#include <utility>

#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/uri.hpp"

namespace orvel::lsp {
using namespace analysis;

std::optional<cite::CitationRef> reference_at(std::string_view text, std::uint64_t offset,
                                              const cite::Dialects& dialects) {
  for (cite::CitationRef& r : cite::citations(text, dialects)) {
    if (r.start > offset) break;
    if (offset <= r.end) return std::move(r);
  }
  return std::nullopt;
}

std::optional<Location> citation_definition(Workspace& workspace, const DocumentUri& document,
                                            std::string_view text, Position position) {
  const cite::Dialects& dialects = dialects_of(workspace, document.uri);
  const std::optional<cite::CitationRef> r =
      reference_at(text, position_to_offset(text, position), dialects);
  if (!r || cite::label_of(*r, dialects)) return std::nullopt;
  const DocumentBibliography b = workspace.bibliography(document);
  const cite::BibDetails* entry = b.index ? b.index->find(r->key) : nullptr;
  if (!entry) return std::nullopt;
  const auto point = [](const cite::FilePoint& f) {
    return Position{static_cast<std::uint32_t>(f.line), static_cast<std::uint32_t>(f.character)};
  };
  const std::optional<std::filesystem::path> file = b.file_of(entry);
  if (!file) return std::nullopt;
  return Location{file_path_to_uri(*file), Range{point(entry->start), point(entry->end)}};
}

}  // namespace orvel::lsp
