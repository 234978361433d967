// Byte-parallel scanning of text, eight bytes at a time, for the hot loops of the scanners.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvel::bytes {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Eight bytes of `p`, the first in the lowest byte on a little-endian machine.
inline std::uint64_t load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Marks the bytes of `w` that equal `b` with their high bit. A borrow can mark bytes above a
// true match but never below one, so the lowest mark is exact (and so is the lowest mark of an
// OR of several such words).
constexpr std::uint64_t equal(std::uint64_t w, unsigned char b) {
  const std::uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// Offset of the first byte in [at, end) for which `match` holds, or `end`. `hit` marks the
// matching bytes of a word as `equal` does.
template <class WordHit, class ByteMatch>
std::size_t find(std::string_view text, std::size_t at, std::size_t end, WordHit hit,
                 ByteMatch match) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= end; at += 8) {
      if (const std::uint64_t h = hit(load(text.data() + at)); h != 0)
        return at + static_cast<std::size_t>(std::countr_zero(h)) / 8;
    }
  }
  while (at < end && !match(text[at])) ++at;
  return at;
}

// How many bytes of [at, end) of `text` equal `b`.
inline std::size_t count(std::string_view text, std::size_t at, std::size_t end, unsigned char b) {
  constexpr std::uint64_t kLows = ~kHighs;
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  std::size_t n = 0;
  while (at + 8 <= end) {
    // A tally per byte lane, over at most 255 words so that no lane overflows; then the lanes
    // are summed. (A population count would be a library call on the baseline x86-64.)
    std::uint64_t tally = 0;
    const std::size_t block_end = std::min(end, at + 255 * 8);
    for (; at + 8 <= block_end; at += 8) {
      // A byte of x is zero exactly when neither it nor its low seven bits plus 0x7F has the
      // high bit set; no carry crosses bytes, so every byte is counted exactly.
      const std::uint64_t x = load(text.data() + at) ^ (kOnes * b);
      tally += (~(((x & kLows) + kLows) | x) & kHighs) >> 7;
    }
    const std::uint64_t pairs = (tally & kEvenBytes) + ((tally >> 8) & kEvenBytes);
    n += static_cast<std::size_t>((pairs * 0x0001000100010001ull) >> 48);
  }
  for (; at < end; ++at) n += static_cast<unsigned char>(text[at]) == b ? 1 : 0;
  return n;
}

// Offset of the first byte at or after `at` that is not ASCII, or text.size(). Prose is mostly
// ASCII, so 32 bytes are passed over at a time.
inline std::size_t next_non_ascii(std::string_view text, std::size_t at) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  while (at + 32 <= n &&
         ((load(p + at) | load(p + at + 8) | load(p + at + 16) | load(p + at + 24)) & kHighs) == 0)
    at += 32;
  return find(
      text, at, n, [](std::uint64_t w) { return w & kHighs; },
      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace orvel::bytes
