// The walk over the entries of a BibTeX text that every BibTeX reader shares: entries found by
// their at sign and balanced braces, the string, comment and preamble blocks passed over.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/unicode.hpp"

namespace orvel::cite::bibtex {

inline std::size_t next_brace(std::string_view text, std::size_t at) {
  return bytes::find(
      text, at, text.size(),
      [](std::uint64_t w) { return bytes::equal(w, '{') | bytes::equal(w, '}'); },
      [](char c) { return c == '{' || c == '}'; });
}

// Offset of the brace that balances the left curly bracket at `open`, or npos. Braces count
// everywhere; there is no escape.
inline std::size_t matching_brace(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t at = next_brace(text, open); at < text.size(); at = next_brace(text, at + 1)) {
    if (text[at] == '{') {
      ++depth;
    } else if (--depth == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

inline bool is_skipped_type(std::string_view type) {
  return equals_ascii_ci(type, "string") || equals_ascii_ci(type, "comment") ||
         equals_ascii_ci(type, "preamble");
}

// Calls `on_entry(key, entry)` for every entry with a non-empty key, in file order. `entry` is
// the entry's text from its left curly bracket to the end of its extent. An entry whose left
// curly bracket is never balanced is also given to `on_unclosed(at)`, with the offset of its at
// sign, before `on_entry`. When `text` is only the start of the text (`whole` false), the walk
// stops at the first entry whose extent the bytes after `text` could still change, and returns
// its offset: the walk goes on from there once more has arrived. Otherwise it returns the size.
template <class OnEntry, class OnUnclosed>
std::size_t for_each_entry(std::string_view text, OnEntry on_entry, OnUnclosed on_unclosed,
                           bool whole = true) {
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n) {
    const void* sign = std::memchr(text.data() + at, '@', n - at);
    if (sign == nullptr) break;
    const std::size_t sign_at =
        static_cast<std::size_t>(static_cast<const char*>(sign) - text.data());
    std::size_t p = sign_at + 1;
    while (p < n && is_ascii_alnum(text[p])) ++p;
    const std::string_view type = text.substr(sign_at + 1, p - sign_at - 1);
    while (p < n && is_ascii_white_space(text[p])) ++p;
    if (p >= n && !whole) return sign_at;
    if (p >= n || text[p] != '{') {
      at = sign_at + 1;
      continue;
    }
    // An entry without its closing brace takes the rest of the text, so the walk ends there
    // and no byte is looked at twice.
    const std::size_t close = matching_brace(text, p);
    if (close == std::string_view::npos && !whole) return sign_at;
    const std::size_t end = close == std::string_view::npos ? n : close + 1;
    if (close == std::string_view::npos) on_unclosed(sign_at);
    if (!is_skipped_type(type)) {
      const std::string_view entry = text.substr(p, end - p);
      std::size_t k = 1;
      while (k < entry.size() && is_ascii_white_space(entry[k])) ++k;
      std::size_t k_end = k;
      while (k_end < entry.size() && !is_ascii_white_space(entry[k_end]) && entry[k_end] != ',' &&
             entry[k_end] != '}')
        ++k_end;
      const std::string_view key = trim(entry.substr(k, k_end - k));
      if (!key.empty()) on_entry(key, entry);
    }
    at = end;
  }
  return n;
}

}  // namespace orvel::cite::bibtex
