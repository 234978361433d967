// UTF-8 encoding and validation.
#include "orvel/utf8.hpp"

#include "orvel/bytes.hpp"

namespace orvel::utf8 {

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t first_invalid(std::string_view text) {
  std::size_t at = 0;
  const std::size_t n = text.size();
  while (at < n) {
    at = bytes::next_non_ascii(text, at);
    if (at >= n) break;
    const Char c = decode(text, at);
    if (c.cp == 0xFFFD && c.len == 1) return at;  // U+FFFD itself is three bytes long
    at += c.len;
  }
  return n;
}

bool valid(std::string_view text) {
  return first_invalid(text) == text.size();
}

}  // namespace orvel::utf8
