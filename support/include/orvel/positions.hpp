// Conversions between byte offsets into UTF-8 text and positions (line, UTF-16 column; only a
// line feed ends a line): the one walk every reader of positions shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace orvel {

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;

  friend bool operator==(const Position&, const Position&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Position& p) {
    return os << '(' << p.line << ", " << p.character << ')';
  }
};

// The position after every character that starts before `offset`; offsets past the end give
// the end of the text.
[[nodiscard]] Position offset_to_position(std::string_view text, std::uint64_t offset);

// The byte offset of `pos`, clamped to its line and to the text; always on a character boundary.
[[nodiscard]] std::uint64_t position_to_offset(std::string_view text, Position pos);

// Converts many offsets of one text with the results of offset_to_position. Each conversion
// continues from the previous one, or from the nearest place passed before it: the walk keeps a
// checkpoint every few KiB. So offsets in ascending order cost one pass over the text in all,
// and each later ascending run only the bytes near its offsets.
class PositionCursor {
 public:
  explicit PositionCursor(std::string_view text) : text_(text) {}
  [[nodiscard]] Position operator()(std::uint64_t offset);

 private:
  struct Checkpoint {
    std::size_t at;
    Position pos;
  };
  static constexpr std::size_t kCheckpointBytes = 4096;

  std::string_view text_;
  std::size_t at_ = 0;  // every byte before this has been counted into pos_
  Position pos_;
  std::vector<Checkpoint> checkpoints_;  // ascending, at least kCheckpointBytes apart
};

}  // namespace orvel
