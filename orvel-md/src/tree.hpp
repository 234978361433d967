// The tree-sitter pieces that the parser pair (md.cpp) and the outline tracker
// (outline_tracker.cpp) share.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "md_internal.hpp"
#include "orvel/md.hpp"

namespace orvel::md::internal {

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

inline bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}

// Whether some line (ended by LF or CR, as the grammar ends them) nests containers deeper
// than the grammar can hold.
bool nests_too_deep(std::string_view text);

// Parses `text` as a whole, or, given `old` (the tree of an earlier text already edited to match
// this one), reparses what changed.
Tree parse(TSParser* parser, const TSTree* old, std::string_view text);

// Whether the runtime can address the text: it counts bytes in 32 bits, and a larger text
// would have its offsets wrapped.
bool addressable(std::string_view text);

// The headings of the tree of `text`.
std::vector<OutlineEntry> outline_of(const TSTree* tree, std::string_view text);

// The point of text[end], given `from`, the point of text[begin].
Point advance(Point from, std::string_view text, std::size_t begin, std::size_t end);

}  // namespace orvel::md::internal
