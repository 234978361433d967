// Semantic line breaks: prose lines that hold the end of one sentence and the start of the next.
#include <cstdint>
#include <cstring>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/lint.hpp"
#include "orvel/script.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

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

// ---- The writer's conventions ----

bool is_letter_at_end(std::string_view s, std::size_t end) {
  if (end == 0) return false;
  const char b = s[end - 1];
  if (static_cast<unsigned char>(b) < 0x80) return is_ascii_alnum(b);
  return is_alphanumeric(utf8::decode_before(s, end).cp);
}

bool is_space_byte(char c) {
  return c == ' ';
}

// Whether the abbreviation `e` (ASCII; a space in it stands for one or more) covers the full
// stop at `j` of `s`. After a full stop inside it, the text may put spaces ("z. B.").
bool abbreviation_at(std::string_view s, std::size_t j, std::string_view e) {
  std::string with_stop;
  if (!e.ends_with('.')) {
    with_stop = std::string(e) + ".";
    e = with_stop;
  }
  for (std::size_t i = e.find('.'); i != std::string_view::npos; i = e.find('.', i + 1)) {
    // Backwards from e[i] at s[j].
    std::size_t t = j;
    bool ok = true;
    for (std::size_t m = i; m-- > 0;) {
      if (e[m] == ' ') {
        if (t == 0 || !is_space_byte(s[t - 1])) {
          ok = false;
          break;
        }
        while (t > 0 && is_space_byte(s[t - 1])) --t;
        continue;
      }
      if (e[m] == '.' && e[m + 1] != ' ')
        while (t > 0 && is_space_byte(s[t - 1])) --t;
      if (t == 0 || s[t - 1] != e[m]) {
        ok = false;
        break;
      }
      --t;
    }
    if (!ok || is_letter_at_end(s, t)) continue;
    // Forwards from e[i + 1].
    std::size_t u = j + 1;
    for (std::size_t m = i + 1; m < e.size() && ok; ++m) {
      if (e[m] == ' ') {
        if (u >= s.size() || !is_space_byte(s[u])) ok = false;
        while (u < s.size() && is_space_byte(s[u])) ++u;
        continue;
      }
      if (e[m - 1] == '.')
        while (u < s.size() && is_space_byte(s[u])) ++u;
      if (u >= s.size() || s[u] != e[m]) {
        ok = false;
      } else {
        ++u;
      }
    }
    if (ok) return true;
  }
  return false;
}

// Whether the full stop at `j` of `s` ends an abbreviation, an initial or an ordinal rather
// than a sentence.
bool ends_no_sentence(std::string_view s, std::size_t j, const Language& l) {
  std::size_t w = j;
  std::size_t letters = 0;
  bool upper = false;
  while (w > 0) {
    const utf8::Char c = utf8::decode_before(s, w);
    if (!(c.cp < 0x80 ? is_ascii_alpha(static_cast<char>(c.cp)) : is_letter(c.cp))) break;
    upper = c.cp < 0x80 ? is_ascii_upper(static_cast<char>(c.cp)) : is_upper_case(c.cp);
    w -= c.len;
    ++letters;
  }
  const bool word_starts = w == 0 || !is_letter_at_end(s, w);
  if (letters == 1 && upper && word_starts) return true;  // "J. R. R. Tolkien"
  if (letters == 0 && l.ordinal_full_stop) {              // "20. Juli"
    std::size_t d = j;
    while (d > 0 && is_ascii_digit(s[d - 1])) --d;
    if (j - d >= 1 && j - d <= 3 && (d == 0 || !is_letter_at_end(s, d)) &&
        (d == 0 || s[d - 1] != '.'))
      return true;
  }
  for (std::string_view e : l.abbreviations)
    if (abbreviation_at(s, j, e)) return true;
  return false;
}

bool is_quote_or_no_break_space(char32_t cp) {
  return cp == 0x00AB || cp == 0x00BB || (cp >= 0x2018 && cp <= 0x201F) || cp == 0x2039 ||
         cp == 0x203A || cp == 0x00A0 || cp == 0x202F;
}

// Past the characters at `k` of `s` that `pass` accepts.
template <class Pass>
std::size_t skip(std::string_view s, std::size_t k, Pass pass) {
  while (k < s.size()) {
    const utf8::Char c = utf8::decode(s, k);
    if (!pass(c.cp)) break;
    k += c.len;
  }
  return k;
}

// for_each_boundary under the writer's conventions, for the line content `s` that starts at
// `base` in the text.
template <class OnBreak>
void for_each_convention_boundary(std::string_view s, std::size_t base, std::size_t from,
                                  const Language& l, ProseCursor& prose, OnBreak on_break) {
  const std::size_t n = s.size();
  if (n == 0) return;
  for (std::size_t j = find_terminator(s, from, n - 1); j < n - 1;
       j = find_terminator(s, j + 1, n - 1)) {
    if (!prose(base + j)) continue;
    std::size_t k = skip(s, j + 1, [](char32_t cp) {
      return (cp < 0x80 && is_closer(static_cast<char>(cp))) || is_quote_or_no_break_space(cp);
    });
    if (k >= n || s[k] != ' ') continue;
    const std::size_t spaces = k;
    while (k < n && s[k] == ' ') ++k;
    const std::size_t spaces_end = k;
    k = skip(s, k, [](char32_t cp) {
      return cp == '(' || cp == '[' || cp == '"' || cp == '\'' || is_quote_or_no_break_space(cp);
    });
    if (k >= n) continue;
    const utf8::Char capital = utf8::decode(s, k);
    const bool is_capital = capital.cp < 0x80 ? is_ascii_upper(static_cast<char>(capital.cp))
                                              : is_upper_case(capital.cp);
    if (!is_capital || !prose(base + k)) continue;
    if (s[j] == '.' && ends_no_sentence(s, j, l)) continue;
    if (!on_break(spaces, spaces_end)) return;
  }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> sentence_breaks(std::string_view text,
                                                                 std::size_t line_start,
                                                                 std::size_t line_end,
                                                                 const Conventions& conventions) {
  const std::string_view line = text.substr(line_start, line_end - line_start);
  if (!conventions.active()) return sentence_breaks(line);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  ProseCursor prose(conventions);
  for_each_convention_boundary(line, line_start, skip_white_space(line, 0), *conventions.language,
                               prose, [&out](std::size_t start, std::size_t end) {
                                 out.emplace_back(start, end);
                                 return true;
                               });
  return out;
}

std::vector<LintFinding> sembr_lints(std::string_view text, const Conventions& conventions) {
  if (!conventions.active()) return sembr_lints(text);
  std::vector<LintFinding> found;
  const std::size_t n = text.size();
  ProseCursor prose(conventions);
  for (std::size_t start = 0; start < n;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = n;
    const std::string_view content = text.substr(start, end - start);
    const std::size_t lead = skip_white_space(content, 0);
    const std::string_view trimmed = content.substr(lead);
    // Code, front matter, comments and the rest are no prose; the line tests of the plain scan
    // for headings, list items, quotes and tables stay.
    if (!trimmed.empty() && !is_block_marker(trimmed[0]) && !is_ordered_item(trimmed)) {
      bool any = false;
      for_each_convention_boundary(content, start, lead, *conventions.language, prose,
                                   [&any](std::size_t, std::size_t) { return !(any = true); });
      if (any) found.push_back({std::string(kMessage), start, end, LintKind::SemanticLineBreak});
    }
    start = end + 1;
  }
  return found;
}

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
