// Pieces of the Markdown model that are not part of its interface, declared for its own tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvel/md.hpp"

namespace orvel::md::internal {

// Throws std::runtime_error "{what}: ABI version {version} ..." unless the tree-sitter runtime
// this program is linked with accepts grammars of ABI `version`.
void check_abi_version(std::string_view what, std::uint32_t version);

// A row (count of LF before it) and a byte column (bytes since the last LF).
struct Point {
  std::uint32_t row = 0;
  std::uint32_t column = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// The one replaced range that turns one text into another: bytes [start, old_end) of the old
// text became bytes [start, new_end) of the new one.
struct TextEdit {
  std::uint32_t start = 0;
  std::uint32_t old_end = 0;
  std::uint32_t new_end = 0;
  Point start_point;
  Point old_end_point;
  Point new_end_point;

  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// The edit between the longest common prefix and the longest common suffix of the two texts,
// both cut back to UTF-8 character boundaries. Nothing when the texts are equal. Both texts
// must be shorter than 4 GiB.
std::optional<TextEdit> text_edit(std::string_view before, std::string_view after);

// The size OutlineTracker cuts pieces at, once past it; tests make it small so that texts of a
// few lines are cut wherever they can be.
inline constexpr std::size_t default_piece_bytes = 256;
struct TrackerTuning {
  static void set_piece_bytes(OutlineTracker& tracker, std::size_t bytes) {
    tracker.piece_bytes_ = bytes;
  }
  // How many pieces the tracker holds now.
  static std::size_t pieces(const OutlineTracker& tracker);
};

// The outline of a text made of blocks whose kinds each line tells alone, without the grammar:
// paragraphs and list items of prose, ATX headings, and code fenced at the margin. Exactly what
// Md::outline gives, with the places where OutlineTracker may cut the text (lines at the margin
// outside fenced code that open a heading or a paragraph with an ASCII letter). Nothing for any
// other text (containers, HTML, tables, setext underlines, thematic breaks, indented fences,
// tabs, CR or NUL bytes): the grammar reads those.
struct SimpleOutline {
  std::vector<OutlineEntry> entries;
  std::vector<std::size_t> cuts;  // line starts, in order
};
std::optional<SimpleOutline> simple_outline(std::string_view text);
// The same reading from `from`, a place where no block is open, up to the first line it leaves
// to the grammar (`end`, the start of that line; the text's size when there is none). The text
// must be addressable.
struct SimpleScan {
  std::vector<OutlineEntry> entries;
  std::vector<std::size_t> cuts;
  std::size_t end = 0;
};
SimpleScan simple_scan(std::string_view text, std::size_t from);

// What the parser reads in place of a NUL byte.
inline constexpr char nul_stand_in = '\x1A';

}  // namespace orvel::md::internal
