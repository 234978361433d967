// CSL-JSON reader: the "id" and "title" of every item object in a top-level array.
#include <simdjson.h>

#include <cstddef>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>

#include "csl_json_document.hpp"
#include "orvel/cite.hpp"

namespace orvel::cite {
namespace {

// The top-level array is the first level; 128 levels or more make a document malformed.
// The parser enforces the limit while it walks the structure, without recursion.
constexpr std::size_t kMaxDepth = 127;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

simdjson::error_code parse_csl_document(simdjson::dom::parser& parser, std::string_view text,
                                        simdjson::dom::element& root) {
  // A byte order mark is not JSON white space. The parser refuses it too; this keeps the rule
  // independent of the parser's version.
  if (text.starts_with(kByteOrderMark)) return simdjson::UTF8_ERROR;
  if (const auto e = parser.allocate(text.size(), kMaxDepth); e != simdjson::SUCCESS) return e;
  // `true`: copy into a padded buffer, since the caller's text has no padding behind it.
  return parser.parse(text.data(), text.size(), true).get(root);
}

namespace {

// Calls `on_item(id, title)` for every accepted item, in array order; `title` is the id when the
// item has no string title. Calls nothing when the text is malformed or its top level is not an
// array.
template <class OnItem>
void for_each_item(std::string_view text, OnItem on_item) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parse_csl_document(parser, text, root) != simdjson::SUCCESS) return;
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

// The line and column (from 1, the column in characters) of the byte at `offset`.
std::pair<std::size_t, std::size_t> place_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// The text as a stream for the JSON reader, which says how many bytes were read.
class TextBuffer final : public std::streambuf {
 public:
  explicit TextBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());  // only ever read
    setg(begin, begin, begin + text.size());
  }
  [[nodiscard]] std::size_t consumed() const { return static_cast<std::size_t>(gptr() - eback()); }
};

// Stops at the first syntax error and keeps where it is, and notes the first bracket that opens
// a level deeper than the readers accept; builds nothing.
class FaultFinder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit FaultFinder(const TextBuffer& text) : text_(text) {}

  std::optional<std::size_t> offset;  // of the byte the reader stopped at
  std::string problem;
  std::optional<std::size_t> too_deep;  // of the bracket

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // `position` counts the bytes read, the offending one included.
    offset = position > 0 ? position - 1 : 0;
    // "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error ...;
    // last read: '...'": the complaint alone, without the place and the echoed token.
    std::string_view what = e.what();
    if (const std::size_t colon = what.find(": "); colon != std::string_view::npos)
      what.remove_prefix(colon + 2);
    what = what.substr(0, what.find("; last read"));
    problem = what;
    return false;
  }

 private:
  // The reader has just read the bracket, and nothing after it.
  bool open() {
    if (++depth_ > kMaxDepth && !too_deep) too_deep = text_.consumed() - 1;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  const TextBuffer& text_;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<JsonFault> find_csl_json_fault(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  const simdjson::error_code refused = parse_csl_document(parser, text, root);
  if (refused == simdjson::SUCCESS) return std::nullopt;

  if (text.starts_with(kByteOrderMark)) return JsonFault{1, 1, "a byte order mark is not JSON"};
  TextBuffer buffer(text);
  std::istream stream(&buffer);
  FaultFinder finder(buffer);
  nlohmann::json::sax_parse(stream, &finder);
  std::optional<std::size_t> at = finder.offset;
  std::string problem = std::move(finder.problem);
  if (!at) {
    at = finder.too_deep;
    problem = "arrays and objects nested deeper than " + std::to_string(kMaxDepth) + " levels";
  }
  if (!at) return JsonFault{0, 0, simdjson::error_message(refused)};
  const auto [line, column] = place_of(text, *at);
  return JsonFault{line, column, std::move(problem)};
}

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
