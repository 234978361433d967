// Unicode scripts and the general categories the prose lints tell apart, over ICU.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvel {

// A character's Script property value (ICU's code); kCommonScript and kInheritedScript belong to
// no script of their own (digits, punctuation, combining marks).
using Script = std::int32_t;
inline constexpr Script kCommonScript = 0;
inline constexpr Script kInheritedScript = 1;

[[nodiscard]] Script script_of(char32_t cp);
// "Latin", "Cyrillic", ...
[[nodiscard]] std::string_view script_name(Script script);
// Whether a word may hold letters of both scripts: the combinations of Chinese, Japanese and
// Korean writing (Han with Hiragana, Katakana, Bopomofo or Hangul, each with Latin).
[[nodiscard]] bool scripts_mix_legitimately(Script a, Script b);

// General categories.
[[nodiscard]] bool is_format_character(char32_t cp);   // Cf
[[nodiscard]] bool is_control_character(char32_t cp);  // Cc
[[nodiscard]] bool is_space_separator(char32_t cp);    // Zs, Zl, Zp
[[nodiscard]] bool is_mark(char32_t cp);               // Mn, Mc, Me
[[nodiscard]] bool is_upper_case(char32_t cp);         // Lu, Lt
[[nodiscard]] bool is_letter(char32_t cp);             // L*
[[nodiscard]] bool is_pictographic(char32_t cp);       // Extended_Pictographic

}  // namespace orvel
