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
};

// Calls on_label(start, end) for each label definition {#key ...: the key's bytes, as the label
// scan reads them.
template <class OnLabel>
void for_each_label(std::string_view text, OnLabel on_label) {
  for (std::size_t at = text.find("{#"); at != std::string_view::npos;) {
    std::size_t end = at + 2;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '.' &&
           text[end] != '}')
      ++end;
    if (cite::is_xref(text.substr(at + 2, end - at - 2))) on_label(at + 2, end);
    at = end < text.size() ? text.find("{#", end) : std::string_view::npos;
  }
}

std::optional<KeyAt> key_at(std::string_view text, std::size_t offset) {
  std::optional<KeyAt> out;
  for_each_label(text, [&](std::size_t start, std::size_t end) {
    if (!out && start - 1 <= offset && offset <= end)
      out = KeyAt{std::string(text.substr(start, end - start)), start, end, true};
  });
  if (out) return out;
  for (const cite::CitationRef& r : cite::citations(text)) {
    if (r.start > offset) break;
    if (offset <= r.end) return KeyAt{r.key, r.start + 1, r.end, false};
  }
  return std::nullopt;
}

// Where each key of `text` is defined and used.
KeyPlaces key_places(std::string_view text) {
  KeyPlaces out;
  PositionCursor label_positions(text);
  for_each_label(text, [&](std::size_t start, std::size_t end) {
    const Position from = label_positions(start);
    out.keys[std::string(text.substr(start, end - start))].labels.push_back(
        {from, label_positions(end)});
  });
  PositionCursor positions(text);
  for (const cite::CitationRef& r : cite::citations(text)) {
    const Position start = positions(r.start + 1);
    out.keys[r.key].uses.push_back({start, positions(r.end)});
  }
  return out;
}

// A use's range with its at sign, one code unit before the key on the same line.
Range with_at(Range r) {
  --r.start.character;
  return r;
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
  std::vector<Searched> out{{document.uri, std::make_shared<const KeyPlaces>(key_places(text))}};
  const Manuscript* manuscript = manuscript_of(s, document.uri);
  if (manuscript == nullptr) return out;
  const std::string self =
      document.file_path ? document.file_path->lexically_normal().string() : std::string();
  for (const std::string& path : manuscript->chapters()) {
    if (path == self) continue;
    auto [uri, open] = chapter_document(s, path);
    if (auto places = s.chapter_keys.get(path, open, key_places))
      out.push_back({std::move(uri), std::move(places)});
  }
  return out;
}

// Why `name` cannot be a label's new name, or nothing when it can.
std::optional<std::string> refusal(std::string_view text, const std::string& name,
                                   const Manuscript* manuscript) {
  bool key_bytes = !name.empty();
  for (const char c : name) key_bytes = key_bytes && cite::is_key_byte(c) && c != '.';
  const char last = name.empty() ? '\0' : name.back();
  if (!cite::is_xref(name) || !key_bytes || last == ':' || last == '-' || name.size() < 4 ||
      (name.size() == 4 && name[2] != ':'))
    return "'" + name +
           "' is not a cross-reference key: it begins with sec:, fig:, eq:, tbl: or lst:, goes on "
           "with letters, digits or + - / : _, and does not end with : or -";
  if (cite::labels(text).contains(name))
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
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position)) : std::nullopt;
  if (!at) return reply.result([](JsonWriter& w) { w.null(); });
  const bool xref = cite::is_xref(at->key);
  std::optional<Location> entry;
  if (p.include_declaration && !xref) {
    // The citation's entry, as go to definition finds it from the first use.
    for (const cite::CitationRef& r : cite::citations(*text)) {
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
      for (const Range& r : places->uses) write_json(w, Location{d.uri, with_at(r)});
    }
    w.end_array();
  });
}

void prepare_rename(ServerState& s, const TextDocumentPositionParams& p, Reply reply) {
  const Text text = get_document(s, p.document.uri);
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position)) : std::nullopt;
  // Citation keys belong to the writer's reference manager: not renamed here.
  if (!at || !cite::is_xref(at->key)) return reply.result([](JsonWriter& w) { w.null(); });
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
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position)) : std::nullopt;
  if (!at || !cite::is_xref(at->key))
    return reply.error(ErrorCode::RequestFailed, "Only a cross-reference label can be renamed");
  if (p.new_name == at->key) return reply.result([](JsonWriter& w) { w.null(); });
  if (const auto why = refusal(*text, p.new_name, manuscript_of(s, p.document.uri)))
    return reply.error(ErrorCode::RequestFailed, *why);
  // The edits of each document: its labels, then its cross-references.
  std::vector<std::pair<std::string, std::vector<Range>>> changes;
  for (const Searched& d : scope(s, p.document, *text)) {
    std::vector<Range> ranges;
    if (const KeyPlaces::Places* places = d.find(at->key)) {
      ranges = places->labels;
      ranges.insert(ranges.end(), places->uses.begin(), places->uses.end());
    }
    if (!ranges.empty() || changes.empty()) changes.emplace_back(d.uri, std::move(ranges));
  }
  reply.result([&](JsonWriter& w) {
    w.begin_object().key("changes").begin_object();
    for (const auto& [uri, ranges] : changes) {
      w.key(uri).begin_array();
      for (const Range& r : ranges) {
        w.begin_object().key("range");
        write_json(w, r);
        w.key("newText").value(p.new_name).end_object();
      }
      w.end_array();
    }
    w.end_object().end_object();
  });
}

}  // namespace orvel::lsp
