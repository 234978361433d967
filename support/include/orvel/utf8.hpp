// Walking UTF-8 text: decoding one character forwards or backwards, encoding, validation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::utf8 {

// One decoded character: its code point and the number of bytes it occupies.
struct Char {
  char32_t cp;
  std::size_t len;
};

// Whether `c` is a continuation byte (10xxxxxx).
[[nodiscard]] constexpr bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Decodes the character that starts at `at` (< text.size()). The text is expected to be valid
// UTF-8; an invalid or truncated sequence decodes as U+FFFD of length 1 so that walks always
// advance and never read past the end.
[[nodiscard]] inline Char decode(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t left = text.size() - at;
  auto cont = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]) & 0x3Fu; };
  auto is_cont = [&](std::size_t i) { return i < left && is_continuation(text[at + i]); };
  if (b0 >= 0xC2 && b0 < 0xE0 && is_cont(1)) return {char32_t((b0 & 0x1Fu) << 6 | cont(1)), 2};
  if (b0 >= 0xE0 && b0 < 0xF0 && is_cont(1) && is_cont(2)) {
    const char32_t cp = (b0 & 0x0Fu) << 12 | cont(1) << 6 | cont(2);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  } else if (b0 >= 0xF0 && b0 < 0xF5 && is_cont(1) && is_cont(2) && is_cont(3)) {
    const char32_t cp = (b0 & 0x07u) << 18 | cont(1) << 12 | cont(2) << 6 | cont(3);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {0xFFFD, 1};
}

// Decodes the character that ends just before `end` (0 < end <= text.size()). When the bytes
// before `end` do not end in a well-formed sequence, the result is U+FFFD of length 1: the last
// byte alone.
[[nodiscard]] inline Char decode_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(text[start])) --start;
  const Char c = decode(text, start);
  if (start + c.len != end) return {0xFFFD, 1};
  return c;
}

// Number of bytes of the UTF-8 encoding of `cp`.
[[nodiscard]] constexpr std::size_t length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 encoding of `cp`.
void append(std::string& out, char32_t cp);

// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool valid(std::string_view text);

// Offset of the first byte that starts no well-formed sequence, or text.size() when valid.
[[nodiscard]] std::size_t first_invalid(std::string_view text);

}  // namespace orvel::utf8
