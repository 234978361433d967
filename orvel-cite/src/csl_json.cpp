// CSL-JSON reader: the "id" and "title" of every item object in a top-level array.
#include <simdjson.h>

#include "orvel/cite.hpp"

namespace orvel::cite {
namespace {

// The top-level array is the first level; 128 levels or more make a document malformed.
// The parser enforces the limit while it walks the structure, without recursion.
constexpr std::size_t kMaxDepth = 127;

// Calls `on_item(id, title)` for every accepted item, in array order; `title` is the id when the
// item has no string title. Calls nothing when the text is malformed or its top level is not an
// array.
template <class OnItem>
void for_each_item(std::string_view text, OnItem on_item) {
  // A byte order mark is not JSON white space. The parser refuses it too; this keeps the rule
  // independent of the parser's version.
  if (text.starts_with("\xEF\xBB\xBF")) return;

  simdjson::dom::parser parser;
  if (parser.allocate(text.size(), kMaxDepth) != simdjson::SUCCESS) return;
  simdjson::dom::element root;
  // `true`: copy into a padded buffer, since the caller's text has no padding behind it.
  if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) return;
  simdjson::dom::array items;
  if (root.get_array().get(items) != simdjson::SUCCESS) return;

  for (const simdjson::dom::element item : items) {
    simdjson::dom::object members;
    if (item.get_object().get(members) != simdjson::SUCCESS) continue;
    // A repeated member counts by its last occurrence, so every member is visited.
    std::string_view id, title;
    bool has_id = false, has_title = false;
    for (const simdjson::dom::key_value_pair member : members) {
      if (member.key == "id")
        has_id = member.value.get_string().get(id) == simdjson::SUCCESS;
      else if (member.key == "title")
        has_title = member.value.get_string().get(title) == simdjson::SUCCESS;
    }
    if (!has_id) continue;
    on_item(id, has_title ? title : id);
  }
}

}  // namespace

std::vector<BibEntry> parse_csl_json(std::string_view text) {
  std::vector<BibEntry> out;
  for_each_item(text, [&out](std::string_view id, std::string_view title) {
    out.push_back({std::string(id), std::string(title)});
  });
  return out;
}

std::vector<std::string> parse_csl_json_keys(std::string_view text) {
  std::vector<std::string> out;
  for_each_item(text, [&out](std::string_view id, std::string_view) { out.emplace_back(id); });
  return out;
}

}  // namespace orvel::cite
