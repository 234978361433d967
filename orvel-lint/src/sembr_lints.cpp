// Semantic line breaks: prose lines that hold the end of one sentence and the start of the next.
#include <cstdint>
#include <cstring>

#include "orvel/bytes.hpp"
#include "orvel/lint.hpp"
#include "orvel/support.hpp"

namespace orvel::lint {
namespace {

constexpr std::string_view kMessage = "multiple sentences on one line (semantic line breaks)";

// Length of the run of White_Space characters at the start of `s`. ASCII is decided here; only
// a non-ASCII leading byte costs a decode and a property lookup.
std::size_t leading_white_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b != ' ' && (b < 0x09 || b > 0x0D)) break;
      ++i;
      continue;
    }
    const utf8::Char c = utf8::decode(s, i);
    if (!is_white_space(c.cp)) break;
    i += c.len;
  }
  return i;
}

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits followed by "." or ")". Digits alone are prose.
bool is_ordered_item(std::string_view trimmed) {
  std::size_t i = 0;
  while (i < trimmed.size() && is_digit(trimmed[i])) ++i;
  return i > 0 && i < trimmed.size() && (trimmed[i] == '.' || trimmed[i] == ')');
}

bool is_terminator(char c) { return c == '.' || c == '!' || c == '?'; }

// Offset of the first terminator in [at, last), or `last`.
std::size_t find_terminator(std::string_view s, std::size_t at, std::size_t last) {
  return bytes::find(
      s, at, last,
      [](std::uint64_t w) { return bytes::equal(w, '.') | bytes::equal(w, '!') | bytes::equal(w, '?'); },
      is_terminator);
}

bool is_closer(char c) { return c == '"' || c == '\'' || c == ')' || c == ']'; }

// A terminator, optional closers, at least one space (U+0020 only) and an ASCII capital. The
// search may start at `from` past the indentation, which holds no terminator.
bool has_sentence_boundary(std::string_view s, std::size_t from) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  if (n == 0) return false;
  // The terminator may not be the last byte, so it is looked for in [from, n - 1).
  for (std::size_t j = find_terminator(s, from, n - 1); j < n - 1;) {
    std::size_t k = j + 1;
    while (k < n && is_closer(p[k])) ++k;
    if (k < n && p[k] == ' ') {
      while (k < n && p[k] == ' ') ++k;
      if (k < n && p[k] >= 'A' && p[k] <= 'Z') return true;
    }
    // Closers and spaces are no terminators, so the search may go on from the failing byte.
    j = find_terminator(s, k, n - 1);
  }
  return false;
}

}  // namespace

std::vector<LintFinding> sembr_lints(std::string_view text) {
  std::vector<LintFinding> found;
  bool in_fence = false;
  const char* const base = text.data();
  const std::size_t n = text.size();
  for (std::size_t start = 0; start < n;) {
    const void* lf = std::memchr(base + start, '\n', n - start);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
    const std::string_view content = text.substr(start, end - start);
    const std::size_t lead = leading_white_space(content);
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
