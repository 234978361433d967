// The outline of a text that changes a little at a time: OutlineTracker, which cuts the text
// into pieces at top-level headings and parses again only the pieces an edit touched.
#include <tree_sitter/api.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "md_internal.hpp"
#include "orvel/ascii.hpp"
#include "orvel/md.hpp"
#include "orvel/unicode.hpp"
#include "tree.hpp"

namespace orvel::md {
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

using internal::addressable;
using internal::advance;
using internal::Cursor;
using internal::is_line_end;
using internal::nests_too_deep;
using internal::outline_of;
using internal::parse;
using internal::Piece;
using internal::Tree;

// What may open a piece: an ATX heading marker (one to six '#', then White_Space or the end of
// its line) or an ASCII letter, which opens a paragraph where no block is open, at the start of
// a line that follows an empty line. Whether the text before leaves it outside every block is
// for the parse to tell (block_at_top).
enum class CutKind { none, heading, paragraph };

CutKind cut_kind(std::string_view text, std::size_t at) {
  if (at < 2 || at >= text.size() || text[at - 2] != '\n' || text[at - 1] != '\n') {
    return CutKind::none;
  }
  if (is_ascii_alpha(text[at])) return CutKind::paragraph;
  std::size_t hashes = 0;
  while (at + hashes < text.size() && text[at + hashes] == '#') ++hashes;
  if (hashes == 0 || hashes > 6) return CutKind::none;
  const std::size_t after = at + hashes;
  return after == text.size() || text[after] == ' ' || text[after] == '\t' ||
                 is_line_end(text[after])
             ? CutKind::heading
             : CutKind::none;
}

// The first place after `after` where the text may be cut as far as its bytes tell
// (cut_kind), or npos.
std::size_t next_cut(std::string_view text, std::size_t after) {
  for (std::size_t at = text.find("\n\n", after == 0 ? 0 : after - 1); at != std::string_view::npos;
       at = text.find("\n\n", at + 1)) {
    if (at + 2 > after && cut_kind(text, at + 2) != CutKind::none) return at + 2;
  }
  return std::string_view::npos;
}

// Just past the LF that ends the line at `at`, or the end of the text.
std::size_t past_line(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// Whether a block of the kind `cut` says starts at byte `at` of the tree with nothing but
// sections around it. (The runtime's ts_tree_cursor_goto_first_child_for_byte would also take a
// child that ends at `at`.)
bool block_at_top(const TSTree* tree, std::size_t at, CutKind cut) {
  Cursor owner(ts_tree_root_node(tree));
  TSTreeCursor* cursor = owner.get();
  for (;;) {
    if (!ts_tree_cursor_goto_first_child(cursor)) return false;
    while (ts_node_end_byte(ts_tree_cursor_current_node(cursor)) <= at) {
      if (!ts_tree_cursor_goto_next_sibling(cursor)) return false;
    }
    const TSNode node = ts_tree_cursor_current_node(cursor);
    const std::string_view kind = ts_node_type(node);
    if (kind == "section") continue;
    return ts_node_start_byte(node) == at &&
           kind == (cut == CutKind::heading ? "atx_heading" : "paragraph");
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
  // A piece parsed now is cut at a paragraph once past this many times `piece_bytes_`.
  static constexpr std::size_t paragraph_pieces = 4;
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
      const CutKind kind = cut_kind(text_, end);
      std::size_t found = none;
      if (end < text_.size()) {
        if (end < floor) continue;
        found = resync(index, end);
        // Paragraphs come far more often than headings: cutting at every one would multiply
        // the pieces, and the parses of a first version, for little.
        const std::size_t least = kind == CutKind::paragraph
                                      ? std::max(want, start + paragraph_pieces * piece_bytes_)
                                      : want;
        if (found == none && end < least) continue;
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
      if (end == text_.size() || (block_at_top(tree.get(), end - start, kind) &&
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

// Pieces of a first version made without the grammar where simple_scan reads its lines, cut
// where the grammar's parse of each piece would confirm the cut: before a heading or a
// paragraph at the margin after an empty line, outside fenced code (the heading once past
// `piece_bytes`, the paragraph once past `paragraph_pieces` times that). Where the reading stops,
// the piece under way is left out, and the reading starts again at the next place a piece may
// start; a Rebuild parses what is left out between them, and takes up the pieces after it only
// where its parse confirms the cut. `whole`: nothing was left out. None keeps a tree.
struct Seeds {
  std::vector<Piece> pieces;
  bool whole = false;
};

Seeds simple_seeds(std::string_view text, std::size_t piece_bytes) {
  constexpr std::size_t paragraph_pieces = 4;
  piece_bytes = std::max<std::size_t>(piece_bytes, 1);
  Seeds out;
  for (std::size_t from = 0; from < text.size();) {
    internal::SimpleScan scan = internal::simple_scan(text, from);
    std::size_t start = from;
    auto entry = scan.entries.begin();
    const auto close = [&](std::size_t end) {
      Piece& piece = out.pieces.emplace_back();
      piece.start = start;
      piece.size = end - start;
      piece.parsed = (end == text.size() ? end : past_line(text, end)) - start;
      for (; entry != scan.entries.end() && entry->start < end; ++entry) {
        piece.entries.push_back(std::move(*entry));
        piece.entries.back().start -= start;
      }
      start = end;
    };
    for (const std::size_t cut : scan.cuts) {
      const CutKind kind = cut_kind(text, cut);
      if (kind == CutKind::none) continue;
      const std::size_t least =
          start + (kind == CutKind::heading ? piece_bytes : paragraph_pieces * piece_bytes);
      if (cut >= least) close(cut);
    }
    if (scan.end == text.size()) {
      if (start < text.size()) close(text.size());
      out.whole = from == 0;
      break;
    }
    from = next_cut(text, scan.end + 1);
    if (from == std::string_view::npos) break;
  }
  return out;
}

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
  static_assert(sizeof(std::atomic<std::size_t>) == sizeof(std::size_t) &&
                std::atomic<std::size_t>::is_always_lock_free);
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
  // A first version: read without the grammar where its lines allow it (simple_seeds), the
  // rest parsed as the pieces of a new version are, between those read.
  bool seeded = false;
  if (pieces_.empty()) {
    Seeds seeds = simple_seeds(text, piece_bytes_);
    if (!seeds.pieces.empty()) {
      pieces_ = std::move(seeds.pieces);
      text_.assign(text);
      if (seeds.whole) return joined();
      seeded = true;
    }
  }
  if (!pieces_.empty() && text == text_ && !seeded) return joined();

  // The runtime reads the flag with an atomic load of a size_t.
  ts_parser_set_cancellation_flag(parser, reinterpret_cast<const std::size_t*>(cancel));
  struct ClearFlag {
    TSParser* parser;
    ~ClearFlag() { ts_parser_set_cancellation_flag(parser, nullptr); }
  } clear_flag{parser};
  const auto stopped = [&]() -> std::optional<std::vector<OutlineEntry>> {
    // Otherwise the next parse would resume this one.
    ts_parser_reset(parser);
    if (cancel && cancel->load() != 0) {
      // Seeds alone leave parts of the text out: they are no previous version.
      if (seeded) forget();
      return std::nullopt;
    }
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
