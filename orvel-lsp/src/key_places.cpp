// Keys under the cursor, and where keys are defined and used.
#include "key_places.hpp"

#include <utility>

#include "orvel/analysis/positions.hpp"
#include "orvel/cite.hpp"

namespace orvel::lsp {
using namespace analysis;

std::optional<KeyAt> key_at(std::string_view text, std::size_t offset) {
  for (cite::LabelDefinition& d : cite::label_definitions(text)) {
    if (d.key_start - 1 <= offset && offset <= d.key_end)
      return KeyAt{std::move(d.label), d.key_start, d.key_end, true};
  }
  for (cite::CitationRef& r : cite::citations(text)) {
    if (r.start > offset) break;
    if (offset <= r.end) return KeyAt{std::move(r.key), r.start + 1, r.end, false};
  }
  return std::nullopt;
}

KeyPlaces key_places(std::string_view text) {
  KeyPlaces out;
  PositionCursor label_positions(text);
  for (const cite::LabelDefinition& d : cite::label_definitions(text)) {
    const Position from = label_positions(d.key_start);
    out.keys[d.label].labels.push_back({from, label_positions(d.key_end)});
  }
  PositionCursor positions(text);
  for (const cite::CitationRef& r : cite::citations(text)) {
    const Position start = positions(r.start + 1);
    out.keys[r.key].uses.push_back({start, positions(r.end)});
  }
  return out;
}

const KeyPlaces::Places* Searched::find(const std::string& key) const {
  const auto it = places->keys.find(key);
  return it == places->keys.end() ? nullptr : &it->second;
}

std::vector<Searched> key_scope(Workspace& workspace, const DocumentUri& document,
                                std::string_view text) {
  std::vector<Searched> out{{document.uri, std::make_shared<const KeyPlaces>(key_places(text))}};
  const Manuscript* manuscript = workspace.manuscript_of(document.uri);
  if (manuscript == nullptr) return out;
  const std::string self =
      document.file_path ? document.file_path->lexically_normal().string() : std::string();
  for (const std::string& path : manuscript->chapters()) {
    if (path == self) continue;
    auto [uri, open] = workspace.chapter_document(path);
    if (auto places = workspace.chapter_memos().keys.get(path, open, key_places))
      out.push_back({std::move(uri), std::move(places)});
  }
  return out;
}

}  // namespace orvel::lsp
