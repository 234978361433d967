// CSL-YAML: the items of a bibliography written in YAML, as a list at the top level or under
// `references` (pandoc's form, also that of front matter).
#include "orvel/bib_details.hpp"
#include "orvel/cite.hpp"
#include "orvel/yaml.hpp"

namespace orvel::cite {
namespace {

// The list of items of a CSL-YAML document; nothing when it holds none.
const yaml::Value* items_of(const yaml::Value& root) {
  // A top-level list is itself the list of items; otherwise only a "references" member that is a
  // list counts.
  if (root.is_list()) return &root;
  const yaml::Value* refs = root.find("references");
  return refs != nullptr && refs->is_list() ? refs : nullptr;
}

// Calls `f(id, item)` in list order, once for each item whose "id" is non-empty text; all other
// items are skipped.
template <class F>
void for_each_item(const yaml::Value& root, F&& f) {
  if (const yaml::Value* items = items_of(root)) {
    for (const yaml::Value& item : items->items) {
      if (const auto id = item.text_of("id"); id && !id->empty()) f(*id, item);  // "" names nothing
    }
  }
}

// A year: the first run of four digits.
std::string year_in(std::string_view s) {
  // `i + 4 <= s.size()` keeps the window inside the string, so a string shorter than four bytes
  // gives "". A longer run of digits yields its first four: "c. 19845" gives "1984".
  for (std::size_t i = 0; i + 4 <= s.size(); ++i) {
    bool digits = true;
    for (std::size_t k = 0; k < 4; ++k) digits = digits && s[i + k] >= '0' && s[i + k] <= '9';
    if (digits) return std::string(s.substr(i, 4));
  }
  return {};
}

// Tries, in order: the value as text, then the first text scalar of the first "date-parts" entry,
// then the first element of a list (read by recursion), then the keys "year", "raw" and "literal".
std::string year_of(const yaml::Value* issued) {
  if (issued == nullptr) return {};
  if (issued->is_text()) return year_in(issued->text);
  if (const yaml::Value* parts = issued->find("date-parts");
      parts && parts->is_list() && !parts->items.empty()) {
    const yaml::Value& first = parts->items.front();
    if (first.is_list() && !first.items.empty() && first.items.front().is_text())
      return year_in(first.items.front().text);
  }
  if (issued->is_list() && !issued->items.empty()) return year_of(&issued->items.front());
  for (const char* key : {"year", "raw", "literal"})
    if (const auto s = issued->text_of(key)) return year_in(*s);
  return {};
}

}  // namespace

// An item without a text title is listed under its id as the title.
std::vector<BibEntry> parse_csl_yaml(std::string_view text) {
  std::vector<BibEntry> out;
  Result<yaml::Value> root = yaml::parse(text);
  if (!root) return out;
  for_each_item(root.value(), [&](std::string_view id, const yaml::Value& item) {
    const auto title = item.text_of("title");
    out.push_back({std::string(id), std::string(title ? *title : id)});
  });
  return out;
}

// Unlike the other two readers, a parse failure is reported here: the keys stay empty and
// `yaml_fault` holds the error's chain.
KeysReading read_csl_yaml_keys(std::string_view text) {
  KeysReading out;
  Result<yaml::Value> root = yaml::parse(text);
  if (!root) {
    out.yaml_fault = root.error().chain();
    return out;
  }
  for_each_item(root.value(),
                [&](std::string_view id, const yaml::Value&) { out.keys.emplace_back(id); });
  return out;
}

std::vector<BibDetails> parse_csl_yaml_details(std::string_view text) {
  std::vector<BibDetails> out;
  Result<yaml::Value> root = yaml::parse(text);
  if (!root) return out;
  for_each_item(root.value(), [&](std::string_view id, const yaml::Value& item) {
    BibDetails d;
    d.key = std::string(id);
    if (const auto title = item.text_of("title")) d.title = readable_latex(*title);
    const yaml::Value* names = item.find("author");
    // The editors are used when "author" is missing or not a list.
    if (names == nullptr || !names->is_list()) names = item.find("editor");
    if (names != nullptr && names->is_list()) {
      // Counts every name, including ones with neither "family" nor "literal", which are not
      // shown.
      d.author_count = names->items.size();
      for (const yaml::Value& n : names->items) {
        if (d.authors.size() == 3) break;
        if (const auto family = n.text_of("family")) {
          d.authors.emplace_back(*family);
        } else if (const auto literal = n.text_of("literal")) {
          d.authors.emplace_back(*literal);
        }
      }
    }
    d.year = year_of(item.find("issued"));
    const auto container = item.text_of("container-title");
    const auto publisher = item.text_of("publisher");
    // A "container-title" that is present wins even when its text is empty; "publisher" is used
    // only when it is absent.
    if (container) {
      d.container = readable_latex(*container);
    } else if (publisher) {
      d.container = readable_latex(*publisher);
    }
    // The item's first line: its place in the file.
    const std::size_t line = item.line > 0 ? item.line - 1 : 0;
    // Start and end are the same point, column 0 of the item's line. The line is one less than
    // `item.line`, and a line of 0 stays 0 instead of wrapping around.
    d.start = {line, 0};
    d.end = {line, 0};
    out.push_back(std::move(d));
  });
  return out;
}

}  // namespace orvel::cite
