// Byte-parallel search of a text, eight bytes at a time, for the library's scanners.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvel::cite::detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of the lowest zero byte of `w` is set exactly; higher bits may be spurious,
// which is harmless because only the lowest is used.
constexpr std::uint64_t zero_bytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// Marks the bytes of `w` equal to `b` (lowest exactly).
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char b) {
  return zero_bytes(w ^ (kOnes * b));
}

// Offset of the first byte in [at, end) for which `match` holds, or `end`. `hit` marks the
// matching bytes of a little-endian word the same way.
template <class WordHit, class ByteMatch>
std::size_t find_byte(std::string_view text, std::size_t at, std::size_t end, WordHit hit,
                      ByteMatch match) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= end; at += 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + at, 8);
      if (const std::uint64_t h = hit(w); h != 0)
        return at + static_cast<std::size_t>(std::countr_zero(h)) / 8;
    }
  }
  while (at < end && !match(text[at])) ++at;
  return at;
}

}  // namespace orvel::cite::detail
