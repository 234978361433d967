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

bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}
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

// Whether the runtime can address the text and the grammar can hold its nesting.
bool parseable(std::string_view text) {
  return addressable(text) && !nests_too_deep(text);
}

// While it lives, a parse stops once `cancel` (when given) becomes non-zero; stopped() then
// resets the parser, which would otherwise resume the stopped parse at its next call.
class Cancellation {
 public:
  Cancellation(TSParser* parser, const std::atomic<std::size_t>* cancel)
      : parser_(parser), cancel_(cancel) {
    static_assert(sizeof(std::atomic<std::size_t>) == sizeof(std::size_t) &&
                  std::atomic<std::size_t>::is_always_lock_free);
    // The runtime reads the flag with an atomic load of a size_t.
    ts_parser_set_cancellation_flag(parser, reinterpret_cast<const std::size_t*>(cancel));
  }
  ~Cancellation() { ts_parser_set_cancellation_flag(parser_, nullptr); }
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // After a parse gave no tree: whether it was cancelled (otherwise the runtime refused it).
  bool stopped() {
    ts_parser_reset(parser_);
    return cancel_ && cancel_->load() != 0;
  }

 private:
  TSParser* parser_;
  const std::atomic<std::size_t>* cancel_;
};

std::vector<OutlineEntry> outline_of(const TSTree* tree, std::string_view text) {
  std::vector<OutlineEntry> out;
  collect_headings(ts_tree_root_node(tree), text, out);
  return out;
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

// The point of text[end], given `from`, the point of text[begin].
internal::Point advance(internal::Point from, std::string_view text, std::size_t begin,
                        std::size_t end) {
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

}  // namespace

namespace internal {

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
  const std::atomic<std::size_t> never{0};
  return *outline(text, never);
}

std::optional<std::vector<OutlineEntry>> Md::outline(std::string_view text,
                                                     const std::atomic<std::size_t>& cancel) {
  if (!block_parser_ || !parseable(text)) return std::vector<OutlineEntry>{};
  Cancellation cancellation(block_parser_.get(), &cancel);
  const Tree tree = parse(block_parser_.get(), nullptr, text);
  if (!tree) {
    if (cancellation.stopped()) return std::nullopt;
    return std::vector<OutlineEntry>{};
  }
  return outline_of(tree.get(), text);
}

namespace internal {

// Bytes [start, start + size) of the text, parsed on their own together with what follows them
// up to start + parsed: the line of the heading the next piece opens with (nothing for the last
// piece).
struct Piece {
  std::size_t start = 0;
  std::size_t size = 0;
  std::size_t parsed = 0;
  std::vector<OutlineEntry> entries;  // those before `size`, offsets from `start`
  Tree tree;                          // of bytes [start, start + parsed), for a few pieces
};

}  // namespace internal

namespace {

using internal::Piece;

// Whether a piece may start at `at`: an ATX heading marker (one to six '#', then White_Space
// or the end of its line) at the start of a line that follows an empty line. Whether the text
// before leaves it outside every block is for the parse to tell (heading_at_top).
bool may_cut_at(std::string_view text, std::size_t at) {
  if (at < 2 || at >= text.size() || text[at - 2] != '\n' || text[at - 1] != '\n') return false;
  std::size_t hashes = 0;
  while (at + hashes < text.size() && text[at + hashes] == '#') ++hashes;
  if (hashes == 0 || hashes > 6) return false;
  const std::size_t after = at + hashes;
  return after == text.size() || text[after] == ' ' || text[after] == '\t' ||
         is_line_end(text[after]);
}

// The first place after `after` where the text may be cut as far as its bytes tell
// (may_cut_at), or npos.
std::size_t next_cut(std::string_view text, std::size_t after) {
  for (std::size_t at = text.find("\n\n#", after == 0 ? 0 : after - 1);
       at != std::string_view::npos; at = text.find("\n\n#", at + 1)) {
    if (at + 2 > after && may_cut_at(text, at + 2)) return at + 2;
  }
  return std::string_view::npos;
}

// Just past the LF that ends the line at `at`, or the end of the text.
std::size_t past_line(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// Whether an ATX heading starts at byte `at` of the tree with nothing but sections around it.
// (The runtime's ts_tree_cursor_goto_first_child_for_byte would also take a child that ends at
// `at`.)
bool heading_at_top(const TSTree* tree, std::size_t at) {
  Cursor owner(ts_tree_root_node(tree));
  TSTreeCursor* cursor = owner.get();
  for (;;) {
    if (!ts_tree_cursor_goto_first_child(cursor)) return false;
    while (ts_node_end_byte(ts_tree_cursor_current_node(cursor)) <= at) {
      if (!ts_tree_cursor_goto_next_sibling(cursor)) return false;
    }
    const TSNode node = ts_tree_cursor_current_node(cursor);
    const std::string_view kind = ts_node_type(node);
    if (kind == "atx_heading") return ts_node_start_byte(node) == at;
    if (kind != "section") return false;
  }
}

bool has_error(const TSTree* tree) {
  return ts_node_has_error(ts_tree_root_node(tree));
}

// Whether the text opens with what may be the first line of front matter ("---" or "+++" after
// a little indentation). The grammar takes it for front matter only if a closing line follows,
// however far on: a parse of the text up to some heading after it that finds none tells nothing
// about the whole text.
bool may_open_front_matter(std::string_view text) {
  const std::size_t at = std::min(text.find_first_not_of(" \t"), text.size());
  const std::string_view rest = text.substr(at);
  return rest.starts_with("---") || rest.starts_with("+++");
}

// Whether the parse of a piece that starts the text (`text` being its parsed bytes) shows any
// front matter it may open closed, so that the text after the piece has no part in it.
bool front_matter_settled(const TSTree* tree, std::string_view text) {
  if (!may_open_front_matter(text)) return true;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_child_count(root) == 0) return false;
  const std::string_view kind = ts_node_type(ts_node_child(root, 0));
  return kind == "minus_metadata" || kind == "plus_metadata";
}

// A piece, its headings and its tree.
Piece make_piece(std::size_t start, std::size_t size, std::size_t parsed, Tree tree,
                 std::string_view text) {
  Piece piece{start, size, parsed, {}, nullptr};
  std::vector<OutlineEntry> all = outline_of(tree.get(), text.substr(start, parsed));
  for (OutlineEntry& entry : all) {
    if (entry.start < size) piece.entries.push_back(std::move(entry));
  }
  piece.tree = std::move(tree);
  return piece;
}

// `text` parsed from `old`, the tree of `old_text`, which it leaves as it is.
Tree reparse(TSParser* parser, const TSTree* old, std::string_view old_text,
             std::string_view text) {
  const std::optional<internal::TextEdit> change = internal::text_edit(old_text, text);
  Tree edited(ts_tree_copy(old));
  if (change) {
    const TSInputEdit edit{change->start,
                           change->old_end,
                           change->new_end,
                           {change->start_point.row, change->start_point.column},
                           {change->old_end_point.row, change->old_end_point.column},
                           {change->new_end_point.row, change->new_end_point.column}};
    ts_tree_edit(edited.get(), &edit);
  }
  return parse(parser, edited.get(), text);
}

// A key for the first line of a piece (at most its first `key_bytes`), to find the pieces of
// the previous version that may start at a place in the new one.
std::uint64_t line_key(std::string_view text, std::size_t at) {
  constexpr std::size_t key_bytes = 64;
  const std::string_view head = text.substr(at, key_bytes);
  return std::hash<std::string_view>{}(head.substr(0, head.find('\n')));
}

// Stopped: a parse was cancelled. Refused: a piece parses with an error. Too deep: some line
// nests deeper than the grammar can hold.
enum class Outcome { done, stopped, refused, too_deep };

// The trees OutlineTracker keeps, at most.
constexpr std::size_t max_kept_trees = 4;

// One version's layout being built: pieces of the previous version kept as they were, and
// pieces parsed now.
struct Layout {
  static constexpr std::size_t fresh = std::numeric_limits<std::size_t>::max();
  struct Slot {
    std::size_t old = fresh;  // the previous version's piece, or `fresh`
    std::size_t start = 0;    // where it starts in the new text
  };
  std::vector<Slot> slots;
  std::vector<Piece> parsed;  // the pieces parsed now, in order of their fresh slots
};

// Builds the pieces of `text` from those of `old_text`. A piece of the old version is kept, at
// the place the layout has reached in the new text, when its parsed bytes are found there
// unchanged (for the last piece, up to the end of the text): its parse would be the same, so
// its headings and the cut after it stand. The rest is parsed afresh from that place, in
// pieces cut at headings once past `piece_bytes`, up to a cut where some later old piece is
// found unchanged again. Every cut is confirmed by the parse of the piece before it.
class Rebuild {
 public:
  Rebuild(TSParser* parser, std::string_view old_text, const std::vector<Piece>& old,
          std::string_view text, std::size_t piece_bytes)
      : parser_(parser),
        old_text_(old_text),
        old_(old),
        text_(text),
        piece_bytes_(std::max<std::size_t>(piece_bytes, 1)) {}

  Outcome run(Layout& layout) {
    std::size_t at = 0;     // where the layout has reached in the new text
    std::size_t index = 0;  // the first old piece not passed yet
    while (at < text_.size()) {
      if (index < old_.size() && fits(index, at)) {
        layout.slots.push_back({index, at});
        at += old_[index].size;
        ++index;
        continue;
      }
      const Outcome outcome = parse_from(at, index, layout);
      if (outcome != Outcome::done) return outcome;
    }
    return Outcome::done;
  }

 private:
  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  // Old pieces looked at for one place of the new text, at most, among those whose first
  // line matches.
  static constexpr std::size_t max_candidates = 4;

  // Whether old piece `index` can stand at byte `at` of the new text unchanged.
  [[nodiscard]] bool fits(std::size_t index, std::size_t at) const {
    const Piece& piece = old_[index];
    // Bytes parsed up to the end of the old text would take in whatever follows them now.
    const bool to_end = piece.start + piece.parsed == old_text_.size();
    if (to_end ? at + piece.parsed != text_.size() : at + piece.parsed > text_.size()) {
      return false;
    }
    return std::memcmp(old_text_.data() + piece.start, text_.data() + at, piece.parsed) == 0;
  }

  // An old piece from `index` on that can stand at cut `at`, or none.
  std::size_t resync(std::size_t index, std::size_t at) {
    if (keys_.empty()) {
      keys_.reserve(old_.size());
      for (std::size_t i = 1; i < old_.size(); ++i) {
        keys_.emplace_back(line_key(old_text_, old_[i].start), i);
      }
      std::sort(keys_.begin(), keys_.end());
      if (keys_.empty()) keys_.emplace_back(0, none);  // looked at once
    }
    const std::uint64_t key = line_key(text_, at);
    auto it = std::lower_bound(keys_.begin(), keys_.end(), std::pair{key, index});
    for (std::size_t tries = 0; tries < max_candidates && it != keys_.end() && it->first == key;
         ++tries, ++it) {
      if (it->second != none && fits(it->second, at)) return it->second;
    }
    return none;
  }

  // Parses the new text from `from`, where the layout has reached, in pieces, until a cut
  // where an old piece from `index` on fits again (moving `from` and `index` there), or to
  // the end of the text. A cut the parse does not confirm is passed over, and the piece grown
  // to twice the size before it tries the next, so that the work stays within a few parses of
  // what it covers; the grown piece is parsed from the tree of the smaller one, text appended.
  // An old piece that grew large because the cuts in it did not hold most often still holds
  // none: when the first cut in it does not hold, it is taken whole at once.
  Outcome parse_from(std::size_t& from, std::size_t& index, Layout& layout) {
    std::size_t start = from;
    std::size_t floor = start;  // no piece tried that ends before
    // Nor one that ends before this, unless an old piece fits after it.
    std::size_t want = start + piece_bytes_;
    Tree tried;  // the parse of bytes [start, start + tried_bytes) that failed
    std::size_t tried_bytes = 0;
    internal::Point tried_end;  // the point of its end
    // For an old piece large enough to be taken whole, where it ends at the earliest, should
    // all the text removed have been in it; `start` for none.
    std::size_t whole = start;
    if (index < old_.size() && old_[index].size > 2 * piece_bytes_) {
      const std::size_t removed =
          old_text_.size() > text_.size() ? old_text_.size() - text_.size() : 0;
      whole += old_[index].size - std::min(old_[index].size, removed);
    }
    for (std::size_t cut = next_cut(text_, start);; cut = next_cut(text_, cut)) {
      const std::size_t end = cut == std::string_view::npos ? text_.size() : cut;
      std::size_t found = none;
      if (end < text_.size()) {
        if (end < floor) continue;
        found = resync(index, end);
        if (found == none && end < want) continue;
      }
      const std::size_t parsed = end == text_.size() ? end : past_line(text_, end);
      // Pieces, kept or parsed, are whole lines: the lines of those kept were looked at when
      // they were parsed.
      const std::string_view piece = text_.substr(start, parsed - start);
      if (nests_too_deep(piece.substr(tried_bytes))) return Outcome::too_deep;
      Tree tree;
      if (tried) {
        const internal::Point piece_end = advance(tried_end, piece, tried_bytes, piece.size());
        const TSInputEdit edit{
            static_cast<std::uint32_t>(tried_bytes),  static_cast<std::uint32_t>(tried_bytes),
            static_cast<std::uint32_t>(piece.size()), {tried_end.row, tried_end.column},
            {tried_end.row, tried_end.column},        {piece_end.row, piece_end.column}};
        ts_tree_edit(tried.get(), &edit);
        tree = parse(parser_, tried.get(), piece);
        tried_end = piece_end;
      } else {
        // A piece that starts where the old one not found unchanged did most often holds the
        // edit: from that one's tree, if kept, the parse redoes little more than the edit. (Not
        // for a small part of a large one: most of its tree would be undone first.)
        const Piece* was =
            start == from && end >= whole && index < old_.size() ? &old_[index] : nullptr;
        tree = was && was->tree ? reparse(parser_, was->tree.get(),
                                          old_text_.substr(was->start, was->parsed), piece)
                                : parse(parser_, nullptr, piece);
        tried_end = advance({}, piece, 0, piece.size());
      }
      if (!tree) return Outcome::stopped;
      if (has_error(tree.get())) return Outcome::refused;
      if (end == text_.size() || (heading_at_top(tree.get(), end - start) &&
                                  (start != 0 || front_matter_settled(tree.get(), piece)))) {
        layout.slots.push_back({Layout::fresh, start});
        layout.parsed.push_back(
            make_piece(start, end - start, parsed - start, std::move(tree), text_));
        // Past a few, no piece parsed now keeps its tree: together they would weigh many times
        // the text.
        if (layout.parsed.size() == max_kept_trees + 1) {
          for (Piece& piece_parsed : layout.parsed) piece_parsed.tree.reset();
        } else if (layout.parsed.size() > max_kept_trees) {
          layout.parsed.back().tree.reset();
        }
        start = end;
        floor = end;
        want = end + piece_bytes_;
        whole = end;
        tried.reset();
        tried_bytes = 0;
        if (end == text_.size() || found != none) {
          from = end;
          index = found == none ? old_.size() : found;
          return Outcome::done;
        }
      } else {
        floor = start + 2 * (end - start);
        if (whole > floor && start == from && index < old_.size() && old_[index].tree) {
          // Taken whole from the old piece's tree rather than grown from this one.
          floor = std::exchange(whole, start);
          continue;
        }
        floor = std::max(floor, std::exchange(whole, start));
        tried = std::move(tree);
        tried_bytes = piece.size();
      }
    }
  }

  TSParser* parser_;
  std::string_view old_text_;
  const std::vector<Piece>& old_;
  std::string_view text_;
  std::size_t piece_bytes_;
  std::vector<std::pair<std::uint64_t, std::size_t>> keys_;  // (line_key, old piece) sorted
};

}  // namespace

namespace internal {
std::size_t TrackerTuning::pieces(const OutlineTracker& tracker) {
  return tracker.pieces_.size();
}
}  // namespace internal

OutlineTracker::OutlineTracker() : piece_bytes_(internal::default_piece_bytes) {}
OutlineTracker::~OutlineTracker() = default;
OutlineTracker::OutlineTracker(OutlineTracker&&) noexcept = default;
OutlineTracker& OutlineTracker::operator=(OutlineTracker&&) noexcept = default;

void OutlineTracker::forget() noexcept {
  pieces_.clear();
  pieces_.shrink_to_fit();
  text_ = std::string();
}

std::optional<std::vector<OutlineEntry>> OutlineTracker::outline(
    std::string_view text, const std::atomic<std::size_t>* cancel) {
  TSParser* const parser = md_.block_parser_.get();
  const auto unparseable = [this] {
    forget();
    return std::vector<OutlineEntry>{};
  };
  if (!parser || !addressable(text)) return unparseable();
  const auto joined = [this] {
    std::vector<OutlineEntry> out;
    for (const Piece& piece : pieces_) {
      for (const OutlineEntry& entry : piece.entries) {
        out.push_back(entry);
        out.back().start += piece.start;
      }
    }
    return out;
  };
  if (!pieces_.empty() && text == text_) return joined();

  Cancellation cancellation(parser, cancel);
  const auto stopped = [&]() -> std::optional<std::vector<OutlineEntry>> {
    if (cancellation.stopped()) return std::nullopt;
    forget();
    return std::vector<OutlineEntry>{};
  };

  Layout layout;
  const Outcome outcome = Rebuild(parser, text_, pieces_, text, piece_bytes_).run(layout);
  if (outcome == Outcome::stopped) return stopped();
  if (outcome == Outcome::too_deep) return unparseable();
  if (outcome == Outcome::refused) {
    // A text with an error in it stays whole.
    if (nests_too_deep(text)) return unparseable();
    Tree tree = parse(parser, nullptr, text);
    if (!tree) return stopped();
    layout.slots.assign(1, {Layout::fresh, 0});
    layout.parsed.clear();
    layout.parsed.push_back(make_piece(0, text.size(), text.size(), std::move(tree), text));
  }

  // Commit: nothing above can fail any more. The trees of the pieces just parsed are kept
  // unless there were many (a first version, say), then those kept before, up to a few.
  std::size_t trees = 0;
  for (const Piece& piece : layout.parsed) trees += piece.tree ? 1 : 0;
  std::vector<Piece> pieces;
  pieces.reserve(layout.slots.size());
  auto parsed = layout.parsed.begin();
  for (const Layout::Slot& slot : layout.slots) {
    if (slot.old == Layout::fresh) {
      pieces.push_back(std::move(*parsed++));
    } else {
      pieces.push_back(std::move(pieces_[slot.old]));
      pieces.back().start = slot.start;
      if (pieces.back().tree) {
        if (trees < max_kept_trees) {
          ++trees;
        } else {
          pieces.back().tree.reset();
        }
      }
    }
  }
  pieces_ = std::move(pieces);
  text_.assign(text);
  return joined();
}

}  // namespace orvel::md
