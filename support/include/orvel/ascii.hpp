// ASCII character classes, case and hexadecimal digits, for byte-wise scanners. Bytes of
// multi-byte UTF-8 characters belong to none of the classes.
#pragma once

#include <cstddef>
#include <string_view>

#include "orvel/bytes.hpp"

namespace orvel {

// Tab, line feed, form feed, carriage return and space. Vertical tab is not one of them (it is
// White_Space, see unicode.hpp).
[[nodiscard]] constexpr bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// Space and tab.
[[nodiscard]] constexpr bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t';
}
[[nodiscard]] constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
[[nodiscard]] constexpr bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}
[[nodiscard]] constexpr bool is_ascii_alpha(char c) {
  return is_ascii_upper(c) || is_ascii_lower(c);
}
[[nodiscard]] constexpr bool is_ascii_alnum(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
[[nodiscard]] constexpr bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit (either case); `c` must be one.
[[nodiscard]] constexpr unsigned hex_digit_value(char c) {
  return is_ascii_digit(c) ? static_cast<unsigned>(c - '0')
                           : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}
// The upper-case hexadecimal digit for the low four bits of `v`.
[[nodiscard]] constexpr char hex_digit(unsigned v) {
  return "0123456789ABCDEF"[v & 0xFu];
}

// `c` with A-Z mapped to a-z; every other byte unchanged.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are equal with ASCII letters compared case-insensitively.
[[nodiscard]] constexpr bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Whether `text` starts with `prefix`, ASCII letters compared case-insensitively.
[[nodiscard]] constexpr bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_ci(text.substr(0, prefix.size()), prefix);
}

// Whether every byte of `text` is ASCII.
[[nodiscard]] inline bool is_ascii(std::string_view text) {
  return bytes::next_non_ascii(text, 0) == text.size();
}

}  // namespace orvel
