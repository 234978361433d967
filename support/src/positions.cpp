// Offsets and positions. The column counts UTF-16 code units: one per character, two for a
// character above U+FFFF. In well-formed UTF-8 that is one per lead byte plus one per four-byte
// lead byte, which lets the walk look at bytes instead of decoding characters.
#include "orvel/positions.hpp"

#include <algorithm>
#include <cstring>

#include "orvel/utf8.hpp"

namespace orvel {
namespace {

constexpr bool is_continuation(unsigned char b) {
  return (b & 0xC0u) == 0x80u;
}

// Adds the bytes [from, to) to `pos`.
void advance(std::string_view text, std::size_t from, std::size_t to, Position& pos) {
  const char* base = text.data();
  // Only the part after the last line feed contributes to the column.
  std::size_t column_from = from;
  for (const char* p = base + from;;) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(base + to - p));
    if (nl == nullptr) break;
    ++pos.line;
    pos.character = 0;
    p = static_cast<const char*>(nl) + 1;
    column_from = static_cast<std::size_t>(p - base);
  }
  std::uint32_t units = 0;
  for (std::size_t i = column_from; i < to; ++i) {
    const auto b = static_cast<unsigned char>(base[i]);
    units +=
        static_cast<std::uint32_t>(!is_continuation(b)) + static_cast<std::uint32_t>(b >= 0xF0);
  }
  pos.character += units;
}

// End of the character that contains byte `offset` (or `offset` itself on a boundary).
std::size_t character_end(std::string_view text, std::size_t offset) {
  while (offset < text.size() && is_continuation(static_cast<unsigned char>(text[offset])))
    ++offset;
  return offset;
}

}  // namespace

Position offset_to_position(std::string_view text, std::uint64_t offset) {
  PositionCursor cursor(text);
  return cursor(offset);
}

Position PositionCursor::operator()(std::uint64_t offset) {
  // Every character that starts before the offset is counted, so an offset inside a character
  // counts that whole character.
  const std::size_t target =
      character_end(text_, static_cast<std::size_t>(std::min<std::uint64_t>(offset, text_.size())));
  // Start from the last checkpoint at or before the target when it lies behind the cursor or
  // ahead of it.
  const auto after = std::upper_bound(
      checkpoints_.begin(), checkpoints_.end(), target,
      [](std::size_t at, const Checkpoint& checkpoint) { return at < checkpoint.at; });
  if (target < at_) {
    at_ = 0;
    pos_ = {};
  }
  if (after != checkpoints_.begin() && std::prev(after)->at > at_) {
    at_ = std::prev(after)->at;
    pos_ = std::prev(after)->pos;
  }
  // Walk in steps that end on checkpoints, so that later calls can start from them.
  while (at_ < target) {
    const std::size_t last = checkpoints_.empty() ? 0 : checkpoints_.back().at;
    const std::size_t next = last + kCheckpointBytes;
    if (at_ < last || next > target) {
      advance(text_, at_, target, pos_);
      at_ = target;
      break;
    }
    const std::size_t stop = character_end(text_, std::max(next, at_));
    advance(text_, at_, stop, pos_);
    at_ = stop;
    checkpoints_.push_back({at_, pos_});
  }
  return pos_;
}

std::uint64_t position_to_offset(std::string_view text, Position pos) {
  std::size_t at = 0;
  for (std::uint32_t line = 0; line < pos.line; ++line) {
    const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
    if (nl == nullptr) return text.size();
    at = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
  }
  std::uint64_t column = 0;
  while (at < text.size() && column < pos.character && text[at] != '\n') {
    const utf8::Char c = utf8::decode(text, at);
    column += c.cp >= 0x10000 ? 2 : 1;
    at += c.len;
  }
  return at;
}

}  // namespace orvel
