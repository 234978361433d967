// Citations and cross-references in Markdown text, and the labels that {#...} blocks define.
#include <algorithm>
#include <array>
#include <cstring>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/unicode.hpp"

namespace orvel::cite {
namespace {

enum : unsigned char { kAlnum = 1, kKey = 2, kKeyFirst = 4, kStrippable = 8, kLabelEnd = 16 };

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool alnum = is_ascii_alnum(static_cast<char>(c));
    unsigned char k = 0;
    if (alnum) k |= kAlnum | kKey | kKeyFirst;
    if (c == '_') k |= kKey | kKeyFirst;
    if (c == '+' || c == '-' || c == '.' || c == '/' || c == ':') k |= kKey;
    if (c == '.' || c == ':' || c == '-') k |= kStrippable;
    if (c == '\t' || c == ' ' || c == '.' || c == '}') k |= kLabelEnd;
    t[static_cast<std::size_t>(c)] = k;
  }
  return t;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

bool has(char c, unsigned char cls) {
  return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

// The offset of the ")" of "@ref(label)" at `at` (before `end`) where bookdown is declared and
// the label is not empty and holds no white space; 0 otherwise.
std::size_t bookdown_ref(std::string_view text, std::size_t at, std::size_t end,
                         const Dialects& dialects) {
  if (!dialects.bookdown || text.substr(at, std::min(end - at, std::size_t{5})) != "@ref(")
    return 0;
  std::size_t close = at + 5;
  while (close < end && text[close] != ')' && text[close] != '(' &&
         !is_ascii_white_space(text[close]))
    ++close;
  return close < end && text[close] == ')' && close > at + 5 ? close : 0;
}

// Scans text[begin, end), one line that is neither a fence line nor inside a fence.
// With `dialects` (declaring some), an at sign after an odd run of backslashes is escaped, and
// bookdown's \@ref(label) is a reference.
void scan_line(std::string_view text, std::size_t begin, std::size_t end,
               std::vector<CitationRef>& out, const Dialects* dialects = nullptr) {
  bool in_span = false;
  std::size_t at = begin;
  while (at < end) {
    at = in_span ? bytes::find(
                       text, at, end, [](std::uint64_t w) { return bytes::equal(w, '`'); },
                       [](char c) { return c == '`'; })
                 : bytes::find(
                       text, at, end,
                       [](std::uint64_t w) { return bytes::equal(w, '`') | bytes::equal(w, '@'); },
                       [](char c) { return c == '`' || c == '@'; });
    if (at == end) break;
    if (text[at] == '`') {
      in_span = !in_span;
      ++at;
      continue;
    }
    if (dialects != nullptr && at > begin && text[at - 1] == '\\') {
      std::size_t slashes = 1;
      while (at - slashes > begin && text[at - slashes - 1] == '\\') ++slashes;
      if (slashes % 2 == 1) {
        if (const std::size_t close = bookdown_ref(text, at, end, *dialects); close != 0) {
          out.push_back({std::string(text.substr(at + 5, close - at - 5)), at - 1, close + 1,
                         RefForm::Bookdown});
          at = close + 1;
        } else {
          ++at;
        }
        continue;
      }
    }
    // An at sign right after a letter, digit or at sign belongs to an address or a doubled
    // at sign. Bytes of multi-byte characters are not ASCII letters, so they never reject.
    if (at > begin && (has(text[at - 1], kAlnum) || text[at - 1] == '@')) {
      ++at;
      continue;
    }
    const std::size_t key_begin = at + 1;
    std::size_t key_end = key_begin;
    while (key_end < end && has(text[key_end], kKey)) ++key_end;
    if (key_end == key_begin || !has(text[key_begin], kKeyFirst)) {
      ++at;
      continue;
    }
    // The first byte is never strippable, so the key cannot become empty.
    while (has(text[key_end - 1], kStrippable)) --key_end;
    out.push_back({std::string(text.substr(key_begin, key_end - key_begin)), at, key_end});
    at = key_end;
  }
}

}  // namespace

bool is_fence_line(std::string_view line) {
  // Most lines start with a plain ASCII byte that settles the question at once.
  const auto first = static_cast<unsigned char>(line.front());
  if (first < 0x80 && first != '`' && first != '~' && !is_white_space(first)) return false;
  const std::string_view rest = trim_start(line);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

std::vector<CitationRef> citations(std::string_view text) {
  return citations(text, Dialects{});
}

std::vector<CitationRef> citations(std::string_view text, const Dialects& dialects) {
  const Dialects* declared = dialects.any() ? &dialects : nullptr;
  std::vector<CitationRef> out;
  bool fenced = false;
  std::size_t line_begin = 0;
  while (line_begin < text.size()) {
    const void* lf = std::memchr(text.data() + line_begin, '\n', text.size() - line_begin);
    const std::size_t line_end =
        lf == nullptr ? text.size()
                      : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    if (is_fence_line(text.substr(line_begin, line_end - line_begin)))
      fenced = !fenced;
    else if (!fenced)
      scan_line(text, line_begin, line_end, out, declared);
    line_begin = line_end;
  }
  return out;
}

bool is_key_byte(char c) {
  return has(c, kKey);
}

bool is_xref(std::string_view key) {
  if (key.size() >= 4) {
    const std::string_view head = key.substr(0, 4);
    if (head == "sec:" || head == "fig:" || head == "tbl:" || head == "lst:") return true;
  }
  return key.starts_with("eq:");
}

namespace {

// Calls `found(label, offset of its "{", end of the label)` for each label block of the text, in
// text order.
template <class Found>
void scan_labels(std::string_view text, Found&& found) {
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at + 1 < n) {
    const void* brace = std::memchr(text.data() + at, '{', n - 1 - at);
    if (brace == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(brace) - text.data());
    if (text[at + 1] != '#') {
      ++at;
      continue;
    }
    const std::size_t begin = at + 2;
    std::size_t end = begin;
    while (end < n && !has(text[end], kLabelEnd)) ++end;
    const std::string_view candidate = text.substr(begin, end - begin);
    if (is_xref(candidate)) found(candidate, at, end);
    // Whatever the candidate held, "{#" inside it is not a label of its own.
    at = end;
  }
}

}  // namespace

StringSet labels(std::string_view text) {
  StringSet out;
  scan_labels(text, [&](std::string_view label, std::size_t, std::size_t) { out.emplace(label); });
  return out;
}

std::vector<LabelDefinition> label_definitions(std::string_view text) {
  std::vector<LabelDefinition> out;
  scan_labels(text, [&](std::string_view label, std::size_t start, std::size_t end) {
    out.push_back({std::string(label), start, start + 2, end, true});
  });
  return out;
}

}  // namespace orvel::cite
