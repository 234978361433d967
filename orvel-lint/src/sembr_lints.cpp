// Semantic line breaks: prose lines that hold the end of one sentence and the start of the next.
#include <cstdint>
#include <cstring>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/lint.hpp"
#include "orvel/unicode.hpp"

namespace orvel::lint {
namespace {

constexpr std::string_view kMessage = "multiple sentences on one line (semantic line breaks)";

// Either marker opens a fence and either closes it; the run length and the info text after the
// marker do not matter.
bool is_fence(std::string_view trimmed) {
  return trimmed.starts_with("```") || trimmed.starts_with("~~~");
}

bool is_indented_code(std::string_view content) {
  return content.starts_with("    ") || content.starts_with('\t');
}

bool is_block_marker(char c) {
  return c == '#' || c == '*' || c == '+' || c == '-' || c == '>' || c == '|';
}

// Digits followed by "." or ")". Digits alone are prose.
bool is_ordered_item(std::string_view trimmed) {
  std::size_t i = 0;
  while (i < trimmed.size() && is_ascii_digit(trimmed[i])) ++i;
  return i > 0 && i < trimmed.size() && (trimmed[i] == '.' || trimmed[i] == ')');
}

bool is_terminator(char c) {
  return c == '.' || c == '!' || c == '?';
}

// Offset of the first terminator in [at, last), or `last`.
std::size_t find_terminator(std::string_view s, std::size_t at, std::size_t last) {
  return bytes::find(
      s, at, last,
      [](std::uint64_t w) {
        return bytes::equal(w, '.') | bytes::equal(w, '!') | bytes::equal(w, '?');
      },
      is_terminator);
}

bool is_closer(char c) {
  return c == '"' || c == '\'' || c == ')' || c == ']';
}

// Calls `on_break(spaces_start, spaces_end)` at each boundary: a terminator, optional closers,
// at least one space (U+0020 only) and an ASCII capital, until it returns false. The search may
// start at `from` past the indentation, which holds no terminator.
template <class OnBreak>
void for_each_boundary(std::string_view s, std::size_t from, OnBreak on_break) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  if (n == 0) return;
  // The terminator may not be the last byte, so it is looked for in [from, n - 1).
  for (std::size_t j = find_terminator(s, from, n - 1); j < n - 1;) {
    std::size_t k = j + 1;
    while (k < n && is_closer(p[k])) ++k;
    if (k < n && p[k] == ' ') {
      const std::size_t spaces = k;
      while (k < n && p[k] == ' ') ++k;
      if (k < n && is_ascii_upper(p[k]) && !on_break(spaces, k)) return;
    }
    // Closers and spaces are no terminators, so the search may go on from the failing byte.
    j = find_terminator(s, k, n - 1);
  }
}

bool has_sentence_boundary(std::string_view s, std::size_t from) {
  bool found = false;
  for_each_boundary(s, from, [&found](std::size_t, std::size_t) { return !(found = true); });
  return found;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> sentence_breaks(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for_each_boundary(line, skip_white_space(line, 0), [&out](std::size_t start, std::size_t end) {
    out.emplace_back(start, end);
    return true;
  });
  return out;
}

std::vector<LintFinding> sembr_lints(std::string_view text) {
  std::vector<LintFinding> found;
  bool in_fence = false;
  const char* const base = text.data();
  const std::size_t n = text.size();
  for (std::size_t start = 0; start < n;) {
    const void* lf = std::memchr(base + start, '\n', n - start);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
    const std::string_view content = text.substr(start, end - start);
    const std::size_t lead = skip_white_space(content, 0);
    const std::string_view trimmed = content.substr(lead);

    if (in_fence) {
      if (is_fence(trimmed)) in_fence = false;
    } else if (is_fence(trimmed)) {  // before the indentation test: an indented fence opens too
      in_fence = true;
    } else if (!is_indented_code(content) && !trimmed.empty() && !is_block_marker(trimmed[0]) &&
               !is_ordered_item(trimmed) && has_sentence_boundary(content, lead)) {
      found.push_back({std::string(kMessage), start, end, LintKind::SemanticLineBreak});
    }
    start = end + 1;
  }
  return found;
}

}  // namespace orvel::lint
