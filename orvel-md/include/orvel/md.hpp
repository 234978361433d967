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

// The outline of successive versions of one document. Each call reparses only what changed
// since the previous call, reusing that call's tree, and gives exactly what Md::outline gives
// for the same text. Between calls it keeps its own parser pair, the last syntax tree and a copy
// of the text that tree was parsed from (so about the text's size plus the tree's); forget()
// releases the tree and the text. Move-only; one instance is never used by two callers at once.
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

  // Drops the kept tree and text; the next call parses from scratch.
  void forget() noexcept;

 private:
  struct TreeDelete {
    void operator()(TSTree* tree) const noexcept;
  };

  Md md_;
  std::unique_ptr<TSTree, TreeDelete> tree_;
  std::string text_;  // what tree_ was parsed from
};

}  // namespace orvel::md
