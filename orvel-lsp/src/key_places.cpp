// Keys under the cursor, and where keys are defined and used.
#include "key_places.hpp"

#include <utility>

#include "orvel/analysis/positions.hpp"
#include "orvel/cite.hpp"

namespace orvel::lsp {
using namespace analysis;

namespace {

// The label a reference names, or its key for a citation; and whether it is a cross-reference.
std::pair<std::string, bool> named_key(const cite::CitationRef& r, const cite::Dialects& d) {
  // Without dialects, the key's own spelling decides whether it is a cross-reference.
  if (!d.any()) return {r.key, cite::is_xref(r.key)};
  std::optional<std::string> label = cite::label_of(r, d);
  return label ? std::pair{std::move(*label), true} : std::pair{r.key, false};
}

}  // namespace

std::optional<KeyAt> key_at(std::string_view text, std::size_t offset, const cite::Dialects& d) {
  for (cite::LabelDefinition& def : cite::label_definitions(text, d)) {
    // The range starts one before key_start, so the character before the name also counts. With
    // key_start 10 and key_end 13, offsets 9 through 13 match.
    if (def.spelled && def.key_start - 1 <= offset && offset <= def.key_end)
      return KeyAt{std::move(def.label), def.key_start, def.key_end, true, true};
  }
  for (const cite::CitationRef& r : cite::citations(text, d)) {
    // Citations come in order of their start, so the loop stops at the first one that begins after
    // the offset. An offset equal to r.end still counts as inside.
    if (r.start > offset) break;
    if (offset > r.end) continue;
    auto [key, xref] = named_key(r, d);
    return KeyAt{std::move(key), r.key_begin(), r.key_end(), false, xref};
  }
  return std::nullopt;
}

KeyPlaces key_places(std::string_view text, const cite::Dialects& d) {
  KeyPlaces out;
  PositionCursor label_positions(text);
  for (const cite::LabelDefinition& def : cite::label_definitions(text, d)) {
    KeyPlaces::Places& places = out.keys[def.label];
    // A definition that does not spell its label only sets the flag and records no range.
    if (!def.spelled) {
      places.unspelled = true;
      continue;
    }
    const Position from = label_positions(def.key_start);
    places.labels.push_back({from, label_positions(def.key_end)});
  }
  PositionCursor positions(text);
  for (const cite::CitationRef& r : cite::citations(text, d)) {
    const Position start = positions(r.start);
    const Position key_start = positions(r.key_begin());
    const Position key_end = positions(r.key_end());
    KeyPlaces::Places& places = out.keys[named_key(r, d).first];
    // uses, references and capital each get one element per citation, so the same index refers to
    // the same use in all three.
    places.uses.push_back({key_start, key_end});
    places.references.push_back({start, positions(r.end)});
    places.capital.push_back(cite::key_naming(r, "a") == "A");
  }
  return out;
}

const KeyPlaces::Places* Searched::find(const std::string& key) const {
  const auto it = places->keys.find(key);
  return it == places->keys.end() ? nullptr : &it->second;
}

std::vector<Searched> key_scope(Workspace& workspace, const DocumentUri& document,
                                std::string_view text) {
  const cite::Dialects& d = dialects_of(workspace, document.uri);
  // The document's own places are computed from the given text, which may differ from what the
  // memo holds, and always come first.
  std::vector<Searched> out{{document.uri, std::make_shared<const KeyPlaces>(key_places(text, d))}};
  const Manuscript* manuscript = workspace.manuscript_of(document.uri);
  if (manuscript == nullptr) return out;
  const std::string self =
      document.file_path ? document.file_path->lexically_normal().string() : std::string();
  for (const std::string& path : manuscript->chapters()) {
    // Chapters are compared by normalized path; with no file path, self is empty and no chapter is
    // skipped.
    if (path == self) continue;
    auto [uri, open] = workspace.chapter_document(path);
    const auto make = [&d](std::string_view chapter) { return key_places(chapter, d); };
    // A chapter for which the memo yields nothing is left out of the search.
    if (auto places = workspace.chapter_memos().keys.get(path, open, make))
      out.push_back({std::move(uri), std::move(places)});
  }
  return out;
}

}  // namespace orvel::lsp
