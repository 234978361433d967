// The Markdown model: the tree-sitter block and inline parsers, and the heading outline.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSParser;
struct TSTree;

namespace orvel::md {

namespace internal {
struct Piece;
struct TrackerTuning;
}  // namespace internal

// One heading.
struct OutlineEntry {
  std::uint8_t level = 1;  // 1 to 6 (ATX), 1 or 2 (setext)
  std::string title;       // first line, markers and White_Space trimmed; may be empty
  std::size_t start = 0;   // byte offset of the heading node

  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// The pair of parsers. Move-only; one instance is never used by two callers at once.
class Md {
 public:
  // Throws std::runtime_error ("load markdown block grammar" / "load markdown inline grammar"
  // with the refused ABI version) when the runtime refuses a grammar.
  Md();
  ~Md();
  Md(Md&& other) noexcept;
  Md& operator=(Md&& other) noexcept;
  Md(const Md&) = delete;
  Md& operator=(const Md&) = delete;

  // The headings of `text`, in document order. Parses the whole text from scratch. Empty for a
  // text the runtime cannot address (4 GiB or more) or whose containers nest deeper than the
  // grammar can hold. A NUL byte counts as an ordinary character of the line it is on.
  [[nodiscard]] std::vector<OutlineEntry> outline(std::string_view text);

 private:
  friend class OutlineTracker;

  struct ParserDelete {
    void operator()(TSParser* parser) const noexcept;
  };
  using Parser = std::unique_ptr<TSParser, ParserDelete>;

  Parser block_parser_;
  Parser inline_parser_;
};

// The outline of successive versions of one document, exactly what Md::outline gives for the same
// text. The text is kept as consecutive pieces, each parsed on its own and cut at the first
// possible heading past a few hundred bytes: a piece ends just before an ATX heading that opens a
// line after a blank line and that the piece's own parse (which runs on through that heading's
// line) shows outside every container and every other block, so that the text after it parses as a
// document of its own (the first piece also shows any front matter it opens closed). A call walks
// the previous version's pieces along the new text: a piece whose parsed bytes (its own and that
// heading's line) are found unchanged where the walk has reached keeps its headings, moved, and the
// cut after it; from the first that is not, the new text is parsed afresh, piece by piece, up to a
// cut where some later piece is found unchanged again (looked up by its first line). So edits far
// apart cost a piece each. A change that breaks a cut joins the pieces around it. A text the
// grammar marks an error in is kept as one piece. Between calls it keeps its own parser pair, a
// copy of the text, every piece's bounds and headings, and the trees of at most four pieces, those
// it parsed last when they were few: a piece is reparsed from its tree, for a fraction of a fresh
// parse, when the next edit falls in it again, as keystrokes do; more trees would weigh many times
// the text. forget() releases them. Move-only; one instance is never used by two callers at once.
class OutlineTracker {
 public:
  // Throws as Md() does.
  OutlineTracker();
  ~OutlineTracker();
  OutlineTracker(OutlineTracker&& other) noexcept;
  OutlineTracker& operator=(OutlineTracker&& other) noexcept;
  OutlineTracker(const OutlineTracker&) = delete;
  OutlineTracker& operator=(const OutlineTracker&) = delete;

  // The headings of `text`, the whole new version of the document. Nothing when `cancel` is
  // given and becomes non-zero before the parse ends; the tracker then still holds the previous
  // version, so the next call is as correct (and as cheap) as if this one had not happened.
  [[nodiscard]] std::optional<std::vector<OutlineEntry>> outline(
      std::string_view text, const std::atomic<std::size_t>* cancel = nullptr);

  // Drops the kept pieces, trees and text; the next call parses from scratch.
  void forget() noexcept;

 private:
  friend struct internal::TrackerTuning;

  Md md_;
  std::vector<internal::Piece> pieces_;  // in text order, covering text_; none before a call
  std::string text_;                     // what the pieces were parsed from
  std::size_t piece_bytes_;              // the size a piece is cut at, once past it
};

}  // namespace orvel::md
