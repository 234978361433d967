// Rewriting typographic punctuation as ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::check {

struct Fixed {
  std::string text;
  std::size_t replacements = 0;
};

// `text` with every character that the punctuation lint gives an ASCII spelling for replaced by
// that spelling; nothing else changes. `text` must be valid UTF-8.
[[nodiscard]] Fixed fix_punctuation(std::string_view text);

}  // namespace orvel::check
