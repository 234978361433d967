// Entry details of CSL-JSON: the shown members of each item, and where its object stands.
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "csl_json_document.hpp"
#include "orvel/bib_details.hpp"
#include "orvel/positions.hpp"
#include "shown_text.hpp"

namespace orvel::cite {
namespace {

// Byte offsets into the reader's text, half-open: `start` is the "{" and `end` is just past the
// "}". Both stay 0 for elements that are not objects or that the on-demand pass could not read, so
// such an entry maps to the text's very beginning.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The four characters JSON's grammar counts as white space; used only to trim what `raw_json`
// returns past an object's closing brace.
bool is_json_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where each object of the top-level array of a text the readers accept stands, from its "{" to
// just after its "}", by the element's index; other elements get an empty span. The on-demand
// reader hands out each object's text in place.
std::vector<Span> object_spans(std::string_view text) {
  std::vector<Span> out;
  // The on-demand parser needs padding behind its input, so the text is copied. The copy starts
  // with the same bytes, so an offset taken against `padded.data()` is also an offset into `text`.
  const simdjson::padded_string padded(text);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  simdjson::ondemand::array items;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_array().get(items) != simdjson::SUCCESS)
    return out;
  for (auto item : items) {
    simdjson::ondemand::object object;
    std::string_view raw;
    // On an error the walk stops; the caller gives later elements an empty span.
    if (item.error() != simdjson::SUCCESS) break;
    // The span is added before the object check, so `out[i]` always belongs to array element `i`,
    // objects or not.
    Span& span = out.emplace_back();
    // `raw_json` hands back its error code; any nonzero code leaves this element's span empty.
    if (item.get_object().get(object) != simdjson::SUCCESS || object.raw_json().get(raw)) continue;
    // The object's text runs on to the next token: the white space after it is not its own.
    while (!raw.empty() && is_json_white_space(raw.back())) raw.remove_suffix(1);
    // For `[ {"id":"a"} ]` the trimmed raw text is `{"id":"a"}`, 10 bytes starting at offset 2,
    // giving the span 2 to 12.
    span.start = static_cast<std::size_t>(raw.data() - padded.data());
    span.end = span.start + raw.size();
  }
  return out;
}

// A view into the parser's storage, valid only while that parser lives; the empty view stands for
// anything that is neither a string nor an array whose first element is a string.
std::string_view string_of(simdjson::dom::element e) {
  std::string_view s;
  if (e.get_string().get(s) == simdjson::SUCCESS) return s;
  simdjson::dom::array a;  // container-title is sometimes a list; its first one counts
  if (e.get_array().get(a) == simdjson::SUCCESS && a.size() > 0 &&
      a.at(0).get_string().get(s) == simdjson::SUCCESS)
    return s;
  return {};
}

// Every object in `names` is counted in `author_count`, but only the first `kShownAuthors` are
// spelled out; entries that are not objects are neither counted nor shown. Within one name a
// repeated member counts by its last occurrence. `family` falls back to `literal`, and a particle
// comes first: "van" with "Gogh" gives "van Gogh".
void set_csl_authors(BibDetails& out, simdjson::dom::array names) {
  for (const simdjson::dom::element name : names) {
    simdjson::dom::object o;
    if (name.get_object().get(o) != simdjson::SUCCESS) continue;
    ++out.author_count;
    if (out.authors.size() >= kShownAuthors) continue;
    std::string_view particle, family, literal;
    for (const simdjson::dom::key_value_pair m : o) {
      if (m.key == "non-dropping-particle") particle = string_of(m.value);
      if (m.key == "family") family = string_of(m.value);
      if (m.key == "literal") literal = string_of(m.value);
    }
    if (family.empty()) family = literal;
    out.authors.push_back(folded(particle.empty()
                                     ? std::string(family)
                                     : std::string(particle) + " " + std::string(family)));
  }
}

// Tries, in order, the first value of the first date part, then "raw", then "literal", then
// `issued` itself as a string. For example {"date-parts":[[2020,5]]} gives "2020". The first of
// "raw" or "literal" that is present ends the search, even when no year is found in it.
std::string csl_year(simdjson::dom::element issued) {
  simdjson::dom::element parts;
  if (issued.at_key("date-parts").get(parts) == simdjson::SUCCESS) {
    simdjson::dom::element first;
    if (parts.at(0).get(first) == simdjson::SUCCESS &&
        first.at(0).get(first) == simdjson::SUCCESS) {
      std::int64_t n = 0;
      if (first.get_int64().get(n) == simdjson::SUCCESS) return std::to_string(n);
      if (const std::string_view s = string_of(first); !s.empty()) return year_in(s);
    }
  }
  for (const char* member : {"raw", "literal"}) {
    simdjson::dom::element e;
    if (issued.at_key(member).get(e) == simdjson::SUCCESS) return year_in(string_of(e));
  }
  return year_in(string_of(issued));
}

// Copies a `Position`'s line and character into the `FilePoint` form that `BibDetails` holds.
FilePoint file_point(Position p) {
  return {p.line, p.character};
}

}  // namespace

std::vector<BibDetails> parse_csl_json_details(std::string_view text) {
  std::vector<BibDetails> out;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // The same acceptance rules as the other CSL-JSON readers, so every reader agrees on which texts
  // are malformed.
  if (parse_csl_document(parser, text, root) != simdjson::SUCCESS) return out;
  simdjson::dom::array items;
  if (root.get_array().get(items) != simdjson::SUCCESS) return out;
  // A second, on-demand pass over the same text; this pass supplies only where each object stands.
  const std::vector<Span> spans = object_spans(text);
  PositionCursor points(text);
  // Counts every array element, including the ones skipped below, so that `spans[index]` stays
  // aligned with the element.
  std::size_t index = 0;
  for (const simdjson::dom::element item : items) {
    // When the on-demand pass stopped early, the missing elements get an empty span.
    const Span span = index < spans.size() ? spans[index] : Span{};
    ++index;
    simdjson::dom::object members;
    if (item.get_object().get(members) != simdjson::SUCCESS) continue;
    BibDetails d;
    bool has_id = false;
    std::optional<simdjson::dom::array> authors, editors;
    std::string_view container, publisher;
    // A repeated member counts by its last occurrence. A "title" that is not a string clears any
    // earlier title, and an "author" or "editor" that is not an array is ignored.
    for (const simdjson::dom::key_value_pair m : members) {
      std::string_view s;
      simdjson::dom::array a;
      if (m.key == "id") {
        has_id = m.value.get_string().get(s) == simdjson::SUCCESS;
        if (has_id) d.key = std::string(s);
      } else if (m.key == "title") {
        d.title = m.value.get_string().get(s) == simdjson::SUCCESS ? folded(s) : std::string();
      } else if (m.key == "author" && m.value.get_array().get(a) == simdjson::SUCCESS) {
        authors = a;
      } else if (m.key == "editor" && m.value.get_array().get(a) == simdjson::SUCCESS) {
        editors = a;
      } else if (m.key == "issued") {
        d.year = csl_year(m.value);
      } else if (m.key == "container-title") {
        container = string_of(m.value);
      } else if (m.key == "publisher") {
        publisher = string_of(m.value);
      }
    }
    // Items without a string id are left out, even though their object was already located.
    if (!has_id) continue;
    // An "author" array wins over "editor" even when it is empty, which leaves the entry with no
    // names.
    if (authors || editors) set_csl_authors(d, authors ? *authors : *editors);
    // An empty or missing container title falls back to the publisher.
    d.container = folded(container.empty() ? publisher : container);
    d.start = file_point(points(span.start));
    d.end = file_point(points(span.end));
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace orvel::cite
