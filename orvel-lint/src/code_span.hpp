// Inline code spans, as the prose scan and the word count both find them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace orvel::lint {

// Runs of backticks, by length, known to have no closing run further on in the paragraph.
using UnclosedTicks = std::array<bool, 16>;

// Where the code span opened by the `n` backticks at the start of `rest` closes: the offset in
// `rest` of the next run of exactly `n` backticks, or npos. A length found unclosed is noted in
// `unclosed`, so a paragraph is searched at most once per length.
[[nodiscard]] inline std::size_t code_span_close(std::string_view rest, std::size_t n,
                                                 UnclosedTicks& unclosed) {
  std::size_t close = std::string_view::npos;
  if (n < unclosed.size() && unclosed[n]) return close;
  for (std::size_t i = rest.find('`', n); i != std::string_view::npos; i = rest.find('`', i)) {
    std::size_t m = 0;
    while (i + m < rest.size() && rest[i + m] == '`') ++m;
    if (m == n) {
      close = i;
      break;
    }
    i += m;
  }
  if (close == std::string_view::npos && n < unclosed.size()) unclosed[n] = true;
  return close;
}

}  // namespace orvel::lint
