// References of a citation key or a label.
#include "references.hpp"

#include "citation_entry.hpp"
#include "key_places.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/cite.hpp"

namespace orvel::lsp {
using namespace analysis;

std::optional<std::vector<Location>> references(Workspace& workspace, const ReferenceParams& p) {
  const Text text = workspace.document(p.document.uri);
  const cite::Dialects& dialects = dialects_of(workspace, p.document.uri);
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  if (!at) return std::nullopt;
  const bool xref = at->xref;
  std::vector<Location> out;
  if (p.include_declaration && !xref) {
    // The citation's entry, as go to definition finds it from the first use.
    for (const cite::CitationRef& r : cite::citations(*text, dialects)) {
      if (r.key != at->key) continue;
      if (auto entry =
              citation_definition(workspace, p.document, *text, offset_to_position(*text, r.start)))
        out.push_back(std::move(*entry));
      break;
    }
  }
  for (const Searched& d : key_scope(workspace, p.document, *text)) {
    const KeyPlaces::Places* places = d.find(at->key);
    if (places == nullptr) continue;
    if (p.include_declaration && xref)
      for (const Range& r : places->labels) out.push_back({d.uri, r});
    for (const Range& r : places->references) out.push_back({d.uri, r});
  }
  return out;
}

}  // namespace orvel::lsp
