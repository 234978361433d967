// The Markdown parser pair and the heading outline taken from the block grammar's tree.
#include "orvel/md.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "md_internal.hpp"
#include "orvel/ascii.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"
#include "tree.hpp"

extern "C" const TSLanguage* tree_sitter_markdown(void);
extern "C" const TSLanguage* tree_sitter_markdown_inline(void);

namespace orvel::md {
namespace {

using internal::addressable;
using internal::Cursor;
using internal::is_line_end;
using internal::nests_too_deep;
using internal::outline_of;
using internal::parse;
using internal::Tree;

void load_language(TSParser* parser, const TSLanguage* language, std::string_view what) {
  const std::uint32_t version = ts_language_version(language);
  internal::check_abi_version(what, version);
  if (!ts_parser_set_language(parser, language)) {
    throw std::runtime_error(std::string(what) + ": ABI version " + std::to_string(version) +
                             " refused by the tree-sitter runtime");
  }
}

// The text as the parser reads it. The grammar takes a NUL byte for the end of the input, so
// every NUL is handed over as `nul_stand_in`, a byte the grammar reads as part of a word like
// any letter but that opens no construct a letter could open (an HTML tag name, say). Texts
// without NUL are handed over whole, from the requested offset on; the others in pieces that
// end before the next NUL, each stand-in run coming from a constant buffer.
class Source {
 public:
  explicit Source(std::string_view text)
      : text_(text), has_nul_(std::memchr(text.data(), 0, text.size()) != nullptr) {}

  [[nodiscard]] TSInput input() { return {this, read, TSInputEncodingUTF8}; }

 private:
  // Bounds the search for the next NUL so that reading stays linear in what is read.
  static constexpr std::size_t max_piece = 1 << 16;
  static constexpr std::array<char, 64> stand_ins = [] {
    std::array<char, 64> run{};
    run.fill(internal::nul_stand_in);
    return run;
  }();

  static const char* read(void* payload, std::uint32_t byte_index, TSPoint /*position*/,
                          std::uint32_t* bytes_read) {
    const Source& self = *static_cast<const Source*>(payload);
    if (byte_index >= self.text_.size()) {
      *bytes_read = 0;
      return "";
    }
    std::string_view rest = self.text_.substr(byte_index);
    if (self.has_nul_) {
      if (rest.front() == '\0') {
        const std::size_t run = std::min(rest.find_first_not_of('\0'), stand_ins.size());
        *bytes_read = static_cast<std::uint32_t>(run);
        return stand_ins.data();
      }
      if (rest.size() > max_piece) {
        // Never end a piece inside a UTF-8 sequence.
        std::size_t cut = max_piece;
        while ((static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
        rest = rest.substr(0, cut);
      }
      rest = rest.substr(0, rest.find('\0'));
    }
    *bytes_read = static_cast<std::uint32_t>(rest.size());
    return rest.data();
  }

  std::string_view text_;
  bool has_nul_;
};

// The block grammar's scanner copies its stack of open blocks into the runtime's fixed 1 KiB
// state buffer without a bound check: more than 254 open blocks overrun it and corrupt the
// parser. Every open block owns at least one column of some line's leading container syntax
// (a '>', a list marker, or indentation), so a text in which no line starts with more than
// this many such columns stays well below that.
constexpr std::size_t max_container_columns = 240;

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
    } else if (is_ascii_digit(c)) {
      std::size_t end = at;
      while (end < text.size() && is_ascii_digit(text[end])) ++end;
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

// The first line of a heading whose text is `line` without its hash runs and surrounding
// White_Space; empty when the text is not well-formed UTF-8.
std::string title_of(std::string_view line) {
  if (!utf8::valid(line)) return {};
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = trim(line);
  line = trim(drop_leading_hashes(line));
  line = trim(drop_trailing_hashes(line));
  return std::string(line);
}

std::string heading_title(TSNode node, std::string_view source) {
  const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  const std::size_t end = std::clamp<std::size_t>(ts_node_end_byte(node), start, source.size());
  return title_of(source.substr(start, end - start));
}

// The length of the run of `c` at the start of `s`.
std::size_t run_of(std::string_view s, char c) {
  return std::min(s.find_first_not_of(c), s.size());
}

// Whether a line whose first character after its indentation (and list marker) is `s`'s first
// can only open or continue a paragraph, whatever comes before it: a letter, a digit that opens
// no ordered list, a character beyond ASCII, or punctuation that opens no block (emphasis marks
// followed by a word, a backtick or tilde run too short for a fence).
bool opens_prose(std::string_view s) {
  const char c = s.front();
  if (static_cast<unsigned char>(c) >= 0x80 || is_ascii_alpha(c)) return true;
  if (is_ascii_digit(c)) {
    const std::size_t digits = std::min(s.find_first_not_of("0123456789"), s.size());
    return digits == s.size() || (s[digits] != '.' && s[digits] != ')');
  }
  if (c == '*' || c == '_') {
    const std::size_t run = run_of(s, c);
    return run < s.size() && (static_cast<unsigned char>(s[run]) >= 0x80 || is_ascii_alnum(s[run]));
  }
  if (c == '`' || c == '~') return run_of(s, c) < 3;
  return std::string_view("\"'()!$@&,.:;?\\{}%^/").find(c) != std::string_view::npos;
}

// Block kinds whose contents the grammar never makes a heading of (only the document, sections,
// block quotes, lists and list items hold other blocks). Most of a tree's nodes lie inside them.
bool holds_no_blocks(std::string_view kind) {
  return kind == "paragraph" || kind == "fenced_code_block" || kind == "indented_code_block" ||
         kind == "html_block" || kind == "pipe_table" || kind == "link_reference_definition";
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
    } else if (!holds_no_blocks(kind) && ts_tree_cursor_goto_first_child(cursor)) {
      continue;
    }
    if (level) out.push_back({*level, heading_title(node, source), ts_node_start_byte(node)});
    while (!ts_tree_cursor_goto_next_sibling(cursor)) {
      if (!ts_tree_cursor_goto_parent(cursor)) return;
    }
  }
}

// Whether the runtime can address the text and the grammar can hold its nesting.
bool parseable(std::string_view text) {
  return addressable(text) && !nests_too_deep(text);
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t size = std::min(a.size(), b.size());
  constexpr std::size_t block = 256;
  std::size_t at = 0;
  while (at + block <= size && std::memcmp(a.data() + at, b.data() + at, block) == 0) at += block;
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

// The longest common suffix no longer than `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t block = 256;
  const char* a_end = a.data() + a.size();
  const char* b_end = b.data() + b.size();
  std::size_t length = 0;
  while (length + block <= limit &&
         std::memcmp(a_end - length - block, b_end - length - block, block) == 0) {
    length += block;
  }
  while (length < limit && a_end[-1 - static_cast<std::ptrdiff_t>(length)] ==
                               b_end[-1 - static_cast<std::ptrdiff_t>(length)]) {
    ++length;
  }
  return length;
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

namespace internal {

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

// Parses `text` as a whole, or, given `old` (the tree of an earlier text already edited to match
// this one), reparses what changed.
Tree parse(TSParser* parser, const TSTree* old, std::string_view text) {
  Source source(text);
  return Tree(ts_parser_parse(parser, old, source.input()));
}

// Whether the runtime can address the text: it counts bytes in 32 bits, and a larger text
// would have its offsets wrapped.
bool addressable(std::string_view text) {
  return text.size() <= std::numeric_limits<std::uint32_t>::max();
}

// The text line by line, with one state: the fenced code block open, if any. A line is taken
// only when its kind stands whatever blocks are open around it.
SimpleScan simple_scan(std::string_view text, std::size_t from) {
  // Deep indentation, tabs, CR line ends, NUL bytes and malformed UTF-8 are left to the grammar.
  constexpr std::size_t max_indent = 16;
  SimpleScan out;
  char fence = 0;  // the fence character of the open fenced code block
  std::size_t fence_run = 0;
  std::size_t at = from;
  const auto stop = [&](std::size_t line_start) {
    out.end = line_start;
    return out;
  };
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = text.substr(at, end - at);
    const std::size_t line_start = at;
    at = lf == std::string_view::npos ? text.size() : lf + 1;
    if (line.find_first_of(std::string_view("\r\0", 2)) != line.npos || !utf8::valid(line))
      return stop(line_start);
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;  // blank
    // A last line without its line end is left to the grammar when it opens a block.
    const bool last = lf == std::string_view::npos;
    const char c = line[indent];
    if (indent > max_indent || c == '\t') return stop(line_start);
    if (fence != 0) {
      if (line.find(fence) == line.npos) continue;
      // Only a closing fence at the margin: any other line with the fence's character in it
      // is for the grammar.
      if (indent != 0 || run_of(line, fence) < fence_run || run_of(line, fence) < line.size())
        return stop(line_start);
      fence = 0;
      continue;
    }
    if (indent == 0 && (c == '`' || c == '~') && run_of(line, c) >= 3) {
      fence_run = run_of(line, c);
      const std::string_view info = line.substr(fence_run);
      if (last || info.find_first_of("`~") != info.npos) return stop(line_start);
      fence = c;
      continue;
    }
    if (indent == 0 && c == '#') {
      const std::size_t hashes = run_of(line, '#');
      if (last || hashes > 6 || (hashes < line.size() && line[hashes] != ' '))
        return stop(line_start);
      out.entries.push_back({static_cast<std::uint8_t>(hashes),
                             title_of(text.substr(line_start, at - line_start)), line_start});
      out.cuts.push_back(line_start);
      continue;
    }
    if (line.find('|') != line.npos) return stop(line_start);  // a table's row, perhaps
    std::size_t first = indent;
    if ((c == '-' || c == '*' || c == '+') && indent + 1 < line.size() && line[indent + 1] == ' ') {
      first = line.find_first_not_of(' ', indent + 1);
      if (first == line.npos || first - indent > 5) return stop(line_start);
    }
    if (!opens_prose(line.substr(first))) return stop(line_start);
    if (indent == 0 && is_ascii_alpha(c)) out.cuts.push_back(line_start);
  }
  // An open fence runs to the end of the text, as the grammar reads it.
  return stop(text.size());
}

std::optional<SimpleOutline> simple_outline(std::string_view text) {
  if (!addressable(text)) return std::nullopt;
  SimpleScan scan = simple_scan(text, 0);
  if (scan.end != text.size()) return std::nullopt;
  return SimpleOutline{std::move(scan.entries), std::move(scan.cuts)};
}

std::vector<OutlineEntry> outline_of(const TSTree* tree, std::string_view text) {
  std::vector<OutlineEntry> out;
  collect_headings(ts_tree_root_node(tree), text, out);
  return out;
}

// The point of text[end], given `from`, the point of text[begin].
Point advance(Point from, std::string_view text, std::size_t begin, std::size_t end) {
  const char* at = text.data() + begin;
  const char* const stop = text.data() + end;
  const char* line_start = nullptr;
  while (const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(stop - at))) {
    ++from.row;
    at = static_cast<const char*>(lf) + 1;
    line_start = at;
  }
  from.column = line_start ? static_cast<std::uint32_t>(stop - line_start)
                           : from.column + static_cast<std::uint32_t>(end - begin);
  return from;
}

std::optional<TextEdit> text_edit(std::string_view before, std::string_view after) {
  std::size_t prefix = common_prefix(before, after);
  if (prefix == before.size() && prefix == after.size()) return std::nullopt;
  // A character split by the edit belongs to it as a whole.
  while (prefix > 0 && ((prefix < before.size() && is_continuation(before[prefix])) ||
                        (prefix < after.size() && is_continuation(after[prefix])))) {
    --prefix;
  }
  std::size_t suffix = common_suffix(before, after, std::min(before.size(), after.size()) - prefix);
  while (suffix > 0 && is_continuation(before[before.size() - suffix])) --suffix;

  TextEdit edit;
  edit.start = static_cast<std::uint32_t>(prefix);
  edit.old_end = static_cast<std::uint32_t>(before.size() - suffix);
  edit.new_end = static_cast<std::uint32_t>(after.size() - suffix);
  edit.start_point = advance({}, before, 0, edit.start);
  edit.old_end_point = advance(edit.start_point, before, edit.start, edit.old_end);
  edit.new_end_point = advance(edit.start_point, after, edit.start, edit.new_end);
  return edit;
}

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

}  // namespace internal

void Md::ParserDelete::operator()(TSParser* parser) const noexcept {
  ts_parser_delete(parser);
}

Md::Md() : block_parser_(ts_parser_new()), inline_parser_(ts_parser_new()) {
  load_language(block_parser_.get(), tree_sitter_markdown(), "load markdown block grammar");
  load_language(inline_parser_.get(), tree_sitter_markdown_inline(),
                "load markdown inline grammar");
}

Md::~Md() = default;
Md::Md(Md&&) noexcept = default;
Md& Md::operator=(Md&&) noexcept = default;

std::vector<OutlineEntry> Md::outline(std::string_view text) {
  if (!block_parser_ || !parseable(text)) return {};
  const Tree tree = parse(block_parser_.get(), nullptr, text);
  if (!tree) return {};
  return outline_of(tree.get(), text);
}

}  // namespace orvel::md
