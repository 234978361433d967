// References of a citation key or a label, and the renaming of a label: within the chapter, or
// across the manuscript in manuscript mode.
#include "references.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chapters.hpp"
#include "extended.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"
#include "server.hpp"

namespace orvel::lsp {
using namespace analysis;

namespace {

// A key under the cursor: of a citation or cross-reference (after its at sign), or of a label
// definition (after "{#"); [start, end) is the key itself.
struct KeyAt {
  std::string key;
  std::size_t start = 0;
  std::size_t end = 0;
  bool label = false;
  bool xref = false;  // a label, or a reference to one
};

// Calls on_label(start, end, spelled) for each label definition {#key ...: the key's bytes, as
// the label scan reads them; with dialects, each definition they read.
template <class OnLabel>
void for_each_label(std::string_view text, const cite::Dialects& dialects, OnLabel on_label) {
  if (dialects.any()) {
    for (const cite::LabelDefinition& d : cite::label_definitions(text, dialects))
      on_label(d.key_start, d.key_end, d.label, d.spelled);
    return;
  }
  for (std::size_t at = text.find("{#"); at != std::string_view::npos;) {
    std::size_t end = at + 2;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '.' &&
           text[end] != '}')
      ++end;
    const std::string_view label = text.substr(at + 2, end - at - 2);
    if (cite::is_xref(label)) on_label(at + 2, end, label, true);
    at = end < text.size() ? text.find("{#", end) : std::string_view::npos;
  }
}

// The label a reference names, or its key for a citation; and whether it is a cross-reference.
std::pair<std::string, bool> named_key(const cite::CitationRef& r, const cite::Dialects& d) {
  if (!d.any()) return {r.key, cite::is_xref(r.key)};
  std::optional<std::string> label = cite::label_of(r, d);
  return label ? std::pair{std::move(*label), true} : std::pair{r.key, false};
}

std::optional<KeyAt> key_at(std::string_view text, std::size_t offset, const cite::Dialects& d) {
  std::optional<KeyAt> out;
  for_each_label(text, d,
                 [&](std::size_t start, std::size_t end, std::string_view label, bool spelled) {
                   if (!out && spelled && start - 1 <= offset && offset <= end)
                     out = KeyAt{std::string(label), start, end, true, true};
                 });
  if (out) return out;
  for (const cite::CitationRef& r : cite::citations(text, d)) {
    if (r.start > offset) break;
    if (offset > r.end) continue;
    auto [key, xref] = named_key(r, d);
    return KeyAt{std::move(key), r.key_begin(), r.key_end(), false, xref};
  }
  return std::nullopt;
}

// Where each key of `text` is defined and used.
KeyPlaces key_places(std::string_view text, const cite::Dialects& d) {
  KeyPlaces out;
  PositionCursor label_positions(text);
  for_each_label(text, d,
                 [&](std::size_t start, std::size_t end, std::string_view label, bool spelled) {
                   KeyPlaces::Places& places = out.keys[std::string(label)];
                   if (!spelled) {
                     places.unspelled = true;
                     return;
                   }
                   const Position from = label_positions(start);
                   places.labels.push_back({from, label_positions(end)});
                 });
  PositionCursor positions(text);
  for (const cite::CitationRef& r : cite::citations(text, d)) {
    const Position start = positions(r.start);
    const Position key_start = positions(r.key_begin());
    const Position key_end = positions(r.key_end());
    KeyPlaces::Places& places = out.keys[named_key(r, d).first];
    places.uses.push_back({key_start, key_end});
    places.references.push_back({start, positions(r.end)});
    places.capital.push_back(cite::key_naming(r, "a") == "A");
  }
  return out;
}

// A document where the uses of a key are looked for.
struct Searched {
  std::string uri;
  std::shared_ptr<const KeyPlaces> places;  // never null

  [[nodiscard]] const KeyPlaces::Places* find(const std::string& key) const {
    const auto it = places->keys.find(key);
    return it == places->keys.end() ? nullptr : &it->second;
  }
};

// Where the uses of a key are looked for: the document itself and, in manuscript mode, every
// other chapter in the manuscript's order, each remembered while its text is the same.
std::vector<Searched> scope(ServerState& s, const DocumentUri& document, std::string_view text) {
  const cite::Dialects& d = dialects_of(s, document.uri);
  std::vector<Searched> out{{document.uri, std::make_shared<const KeyPlaces>(key_places(text, d))}};
  const Manuscript* manuscript = manuscript_of(s, document.uri);
  if (manuscript == nullptr) return out;
  const std::string self =
      document.file_path ? document.file_path->lexically_normal().string() : std::string();
  for (const std::string& path : manuscript->chapters()) {
    if (path == self) continue;
    auto [uri, open] = chapter_document(s, path);
    const auto make = [&d](std::string_view chapter) { return key_places(chapter, d); };
    if (auto places = s.chapter_keys.get(path, open, make))
      out.push_back({std::move(uri), std::move(places)});
  }
  return out;
}

// Why `name` cannot be a label's new name, or nothing when it can.
std::optional<std::string> refusal(std::string_view text, const std::string& name,
                                   const Manuscript* manuscript, const cite::Dialects& d) {
  bool key_bytes = !name.empty();
  for (const char c : name) key_bytes = key_bytes && cite::is_key_byte(c) && c != '.';
  const char last = name.empty() ? '\0' : name.back();
  const bool dialect_key =
      d.any() && key_bytes && last != ':' && last != '-' &&
      (d.bookdown || cite::label_of(cite::CitationRef{name, 0, name.size() + 1}, d) == name);
  if (!dialect_key && (!cite::is_xref(name) || !key_bytes || last == ':' || last == '-' ||
                       name.size() < 4 || (name.size() == 4 && name[2] != ':')))
    return "'" + name +
           "' is not a cross-reference key: it begins with sec:, fig:, eq:, tbl: or lst:, goes on "
           "with letters, digits or + - / : _, and does not end with : or -";
  if (cite::labels(text, d).contains(name))
    return "{#" + name + "} is already defined in this chapter";
  if (manuscript != nullptr) {
    if (const auto first = manuscript->first_definition(name))
      return "{#" + name + "} is already defined in " + manuscript->relative(*first->path);
  }
  return std::nullopt;
}

}  // namespace

void references(ServerState& s, const ReferenceParams& p, Reply reply) {
  const Text text = get_document(s, p.document.uri);
  const cite::Dialects& dialects = dialects_of(s, p.document.uri);
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  if (!at) return reply.result([](JsonWriter& w) { w.null(); });
  const bool xref = at->xref;
  std::optional<Location> entry;
  if (p.include_declaration && !xref) {
    // The citation's entry, as go to definition finds it from the first use.
    for (const cite::CitationRef& r : cite::citations(*text, dialects)) {
      if (r.key != at->key) continue;
      entry = citation_definition(s, p.document, *text, offset_to_position(*text, r.start));
      break;
    }
  }
  const std::vector<Searched> documents = scope(s, p.document, *text);
  reply.result([&](JsonWriter& w) {
    w.begin_array();
    if (entry) write_json(w, *entry);
    for (const Searched& d : documents) {
      const KeyPlaces::Places* places = d.find(at->key);
      if (places == nullptr) continue;
      if (p.include_declaration && xref)
        for (const Range& r : places->labels) write_json(w, Location{d.uri, r});
      for (const Range& r : places->references) write_json(w, Location{d.uri, r});
    }
    w.end_array();
  });
}

void prepare_rename(ServerState& s, const TextDocumentPositionParams& p, Reply reply) {
  const Text text = get_document(s, p.document.uri);
  const cite::Dialects& dialects = dialects_of(s, p.document.uri);
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  // Citation keys belong to the writer's reference manager: not renamed here.
  if (!at || !at->xref) return reply.result([](JsonWriter& w) { w.null(); });
  PositionCursor positions(*text);
  const Position start = positions(at->start);
  const Range range{start, positions(at->end)};
  reply.result([&](JsonWriter& w) {
    w.begin_object().key("range");
    write_json(w, range);
    w.key("placeholder").value(at->key).end_object();
  });
}

void rename(ServerState& s, const RenameParams& p, Reply reply) {
  const Text text = get_document(s, p.document.uri);
  const cite::Dialects& dialects = dialects_of(s, p.document.uri);
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  if (!at || !at->xref)
    return reply.error(ErrorCode::RequestFailed, "Only a cross-reference label can be renamed");
  if (p.new_name == at->key) return reply.result([](JsonWriter& w) { w.null(); });
  if (const auto why = refusal(*text, p.new_name, manuscript_of(s, p.document.uri), dialects))
    return reply.error(ErrorCode::RequestFailed, *why);
  // A reference written with a capital keeps it (@Fig-x).
  std::string capitalised = p.new_name;
  if (!capitalised.empty() && is_ascii_lower(capitalised[0]))
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
  // The edits of each document: its labels, then its cross-references.
  std::vector<std::pair<std::string, std::vector<std::pair<Range, const std::string*>>>> changes;
  for (const Searched& d : scope(s, p.document, *text)) {
    std::vector<std::pair<Range, const std::string*>> edits;
    if (const KeyPlaces::Places* places = d.find(at->key)) {
      // A label the text does not spell (a heading's identifier) cannot be renamed by edits.
      if (places->unspelled)
        return reply.error(ErrorCode::RequestFailed,
                           "'" + at->key + "' is not written as a label in " + d.uri);
      for (const Range& r : places->labels) edits.emplace_back(r, &p.new_name);
      for (std::size_t i = 0; i < places->uses.size(); ++i)
        edits.emplace_back(places->uses[i], places->capital[i] ? &capitalised : &p.new_name);
    }
    if (!edits.empty() || changes.empty()) changes.emplace_back(d.uri, std::move(edits));
  }
  reply.result([&](JsonWriter& w) {
    w.begin_object().key("changes").begin_object();
    for (const auto& [uri, edits] : changes) {
      w.key(uri).begin_array();
      for (const auto& [r, new_text] : edits) {
        w.begin_object().key("range");
        write_json(w, r);
        w.key("newText").value(*new_text).end_object();
      }
      w.end_array();
    }
    w.end_object().end_object();
  });
}

}  // namespace orvel::lsp
