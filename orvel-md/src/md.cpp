// The Markdown parser pair and the heading outline taken from the block grammar's tree.
#include "orvel/md.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "orvel/ascii.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

extern "C" const TSLanguage* tree_sitter_markdown(void);
extern "C" const TSLanguage* tree_sitter_markdown_inline(void);

namespace orvel::md {
namespace {

struct TreeDelete {
  void operator()(TSTree* tree) const noexcept { ts_tree_delete(tree); }
};
using Tree = std::unique_ptr<TSTree, TreeDelete>;

class Cursor {
 public:
  explicit Cursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  ~Cursor() { ts_tree_cursor_delete(&cursor_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  [[nodiscard]] TSTreeCursor* get() { return &cursor_; }

 private:
  TSTreeCursor cursor_;
};

void load_language(TSParser* parser, const TSLanguage* language, std::string_view what) {
  const std::uint32_t version = ts_language_version(language);
  check_abi_version(what, version);
  if (!ts_parser_set_language(parser, language)) {
    throw std::runtime_error(std::string(what) + ": ABI version " + std::to_string(version) +
                             " refused by the tree-sitter runtime");
  }
}

// Hands the parser everything from the requested offset on, in one chunk.
const char* read_rest(void* payload, std::uint32_t byte_index, TSPoint /*position*/,
                      std::uint32_t* bytes_read) {
  const std::string_view text = *static_cast<const std::string_view*>(payload);
  if (byte_index >= text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text.size() - byte_index);
  return text.data() + byte_index;
}

// The block grammar's scanner copies its stack of open blocks into the runtime's fixed 1 KiB
// state buffer without a bound check: more than 254 open blocks overrun it and corrupt the
// parser. Every open block owns at least one column of some line's leading container syntax
// (a '>', a list marker, or indentation), so a text in which no line starts with more than
// this many such columns stays well below that.
constexpr std::size_t max_container_columns = 240;

bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool ends_marker(std::string_view text, std::size_t at) {
  return at == text.size() || text[at] == ' ' || text[at] == '\t' || is_line_end(text[at]);
}

// Columns of block-quote markers, list markers and indentation that open the line at `at`;
// leaves `at` just after them. Errs on the wide side: anything that might be a container
// marker is counted.
std::size_t container_columns(std::string_view text, std::size_t& at) {
  std::size_t columns = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '>') {
      columns += 1;
      at += 1;
    } else if (c == '\t') {
      columns += 4;
      at += 1;
    } else if ((c == '-' || c == '+' || c == '*') && ends_marker(text, at + 1)) {
      columns += 1;
      at += 1;
    } else if (c >= '0' && c <= '9') {
      std::size_t end = at;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end == text.size() || (text[end] != '.' && text[end] != ')') ||
          !ends_marker(text, end + 1)) {
        break;
      }
      columns += end + 1 - at;
      at = end + 1;
    } else {
      break;
    }
  }
  return columns;
}

// Whether some line (ended by LF or CR, as the grammar ends them) nests containers deeper
// than the grammar can hold.
bool nests_too_deep(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (container_columns(text, at) > max_container_columns) return true;
    while (at < text.size() && !is_line_end(text[at])) ++at;
    ++at;
  }
  return false;
}

// An unsigned 8-bit decimal: an optional '+' and at least one digit, at most 255.
std::optional<std::uint8_t> parse_u8(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Level from the first "atx_h{N}_marker" child. Leaves the cursor where it found it.
std::uint8_t atx_level(TSTreeCursor* cursor) {
  constexpr std::string_view prefix = "atx_h";
  constexpr std::string_view suffix = "_marker";
  std::uint8_t level = 1;
  if (!ts_tree_cursor_goto_first_child(cursor)) return level;
  do {
    const std::string_view kind = ts_node_type(ts_tree_cursor_current_node(cursor));
    if (kind.size() >= prefix.size() + suffix.size() && kind.starts_with(prefix) &&
        kind.ends_with(suffix)) {
      const std::string_view middle =
          kind.substr(prefix.size(), kind.size() - prefix.size() - suffix.size());
      level = parse_u8(middle).value_or(1);
      break;
    }
  } while (ts_tree_cursor_goto_next_sibling(cursor));
  ts_tree_cursor_goto_parent(cursor);
  return level;
}

// Level from the underline child. Leaves the cursor where it found it.
std::uint8_t setext_level(TSTreeCursor* cursor) {
  std::uint8_t level = 1;
  if (!ts_tree_cursor_goto_first_child(cursor)) return level;
  do {
    const std::string_view kind = ts_node_type(ts_tree_cursor_current_node(cursor));
    if (kind == "setext_h1_underline") break;
    if (kind == "setext_h2_underline") {
      level = 2;
      break;
    }
  } while (ts_tree_cursor_goto_next_sibling(cursor));
  ts_tree_cursor_goto_parent(cursor);
  return level;
}

std::string_view drop_leading_hashes(std::string_view text) {
  const std::size_t first = text.find_first_not_of('#');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view drop_trailing_hashes(std::string_view text) {
  const std::size_t last = text.find_last_not_of('#');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// The first line of the heading without its hash runs and surrounding White_Space.
std::string heading_title(TSNode node, std::string_view source) {
  const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  const std::size_t end = std::clamp<std::size_t>(ts_node_end_byte(node), start, source.size());
  std::string_view line = source.substr(start, end - start);
  if (!utf8::valid(line)) return {};
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = trim(line);
  line = trim(drop_leading_hashes(line));
  line = trim(drop_trailing_hashes(line));
  return std::string(line);
}

// Depth-first over the whole tree with one cursor, so that arbitrarily deep nesting (block
// quotes, list items) costs heap, not stack. Headings are emitted, never entered.
void collect_headings(TSNode root, std::string_view source, std::vector<OutlineEntry>& out) {
  Cursor owner(root);
  TSTreeCursor* cursor = owner.get();
  if (!ts_tree_cursor_goto_first_child(cursor)) return;
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(cursor);
    const std::string_view kind = ts_node_type(node);
    std::optional<std::uint8_t> level;
    if (kind == "atx_heading") {
      level = atx_level(cursor);
    } else if (kind == "setext_heading") {
      level = setext_level(cursor);
    } else if (ts_tree_cursor_goto_first_child(cursor)) {
      continue;
    }
    if (level) out.push_back({*level, heading_title(node, source), ts_node_start_byte(node)});
    while (!ts_tree_cursor_goto_next_sibling(cursor)) {
      if (!ts_tree_cursor_goto_parent(cursor)) return;
    }
  }
}

}  // namespace

void check_abi_version(std::string_view what, std::uint32_t version) {
  if (version >= TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION &&
      version <= TREE_SITTER_LANGUAGE_VERSION) {
    return;
  }
  throw std::runtime_error(std::string(what) + ": ABI version " + std::to_string(version) +
                           " is outside the range the tree-sitter runtime accepts (" +
                           std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                           std::to_string(TREE_SITTER_LANGUAGE_VERSION) + ")");
}

void Md::ParserDelete::operator()(TSParser* parser) const noexcept { ts_parser_delete(parser); }

Md::Md() : block_parser_(ts_parser_new()), inline_parser_(ts_parser_new()) {
  load_language(block_parser_.get(), tree_sitter_markdown(), "load markdown block grammar");
  load_language(inline_parser_.get(), tree_sitter_markdown_inline(),
                "load markdown inline grammar");
}

Md::~Md() = default;
Md::Md(Md&&) noexcept = default;
Md& Md::operator=(Md&&) noexcept = default;

std::vector<OutlineEntry> Md::outline(std::string_view text) {
  std::vector<OutlineEntry> out;
  // The runtime counts bytes in 32 bits; a larger text would have its offsets wrapped.
  if (!block_parser_ || text.size() > std::numeric_limits<std::uint32_t>::max()) return out;
  if (nests_too_deep(text)) return out;
  const TSInput input{&text, read_rest, TSInputEncodingUTF8};
  const Tree tree(ts_parser_parse(block_parser_.get(), nullptr, input));
  if (!tree) return out;
  collect_headings(ts_tree_root_node(tree.get()), text, out);
  return out;
}

}  // namespace orvel::md
