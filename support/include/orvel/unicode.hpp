// Unicode properties (White_Space, alphanumeric), trimming and full lower-casing. ASCII is
// answered inline; other characters ask ICU.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvel/ascii.hpp"

namespace orvel {

namespace detail {
[[nodiscard]] bool is_white_space_non_ascii(char32_t cp);
[[nodiscard]] bool is_alphanumeric_non_ascii(char32_t cp);
}  // namespace detail

// Unicode White_Space property. In ASCII: tab, line feed, vertical tab, form feed, carriage
// return and space.
[[nodiscard]] inline bool is_white_space(char32_t cp) {
  return cp < 0x80 ? cp == ' ' || (cp >= '\t' && cp <= '\r') : detail::is_white_space_non_ascii(cp);
}

// Unicode Alphabetic property, or a Numeric general category (Nd, Nl, No). In ASCII: letters
// and digits.
[[nodiscard]] inline bool is_alphanumeric(char32_t cp) {
  return cp < 0x80 ? is_ascii_alnum(static_cast<char>(cp)) : detail::is_alphanumeric_non_ascii(cp);
}

// Offset of the first character at or after `at` that is not White_Space, or text.size().
[[nodiscard]] std::size_t skip_white_space(std::string_view text, std::size_t at);

// `text` without leading / trailing White_Space characters.
[[nodiscard]] inline std::string_view trim_start(std::string_view text) {
  return text.substr(skip_white_space(text, 0));
}
[[nodiscard]] std::string_view trim_end(std::string_view text);
[[nodiscard]] inline std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

// Full Unicode lower-case mapping (locale independent). `text` must be valid UTF-8.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace orvel
