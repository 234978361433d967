// The writer's conventions: which parts of a chapter are prose, and the typography and
// abbreviations of its language. The lints take one value per chapter; without one they scan
// every character and every line alike.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel::lint {

struct QuotePair {
  char32_t open;
  char32_t close;
};

// A language's typography, as data (languages.cpp holds the table).
struct Language {
  std::string_view tag;             // "de-CH"; empty for a language the table lacks
  std::array<QuotePair, 2> quotes;  // CLDR's primary and alternate quotation marks
  std::span<const QuotePair> also;  // further pairs its writers use and print
  bool ascii_advice = false;        // typographic characters get their ASCII spelling
  bool french_spacing = false;      // U+00A0 and U+202F are its own spaces
  bool ordinal_full_stop = false;   // "20. Juli": a number and a full stop is an ordinal
  std::span<const std::string_view> abbreviations;  // "z.B.", "et al."
  bool any_quotes = false;                          // no table: no quotation mark is told apart
};

// Every language of the table, in the table's order.
[[nodiscard]] std::span<const Language> languages();
// The language of a BCP 47 tag ("fr", "de-CH", "en-US", "pt_BR"): the table's entry for the
// longest matching prefix of subtags; an entry with an empty tag when there is none.
[[nodiscard]] const Language& language_for(std::string_view tag);

// A half-open byte range.
using ByteRange = std::pair<std::size_t, std::size_t>;

// The prose of a Markdown text, in order and apart: everything except YAML front matter, fenced
// and indented code, HTML comments and blocks, inline code, math, URLs and link targets,
// attribute blocks and raw LaTeX commands.
[[nodiscard]] std::vector<ByteRange> prose_ranges(std::string_view text);

struct Conventions {
  const Language* language = nullptr;  // nothing: the plain scan (every character, every line)
  std::vector<ByteRange> prose;        // with a language: where the lints look

  [[nodiscard]] bool active() const { return language != nullptr; }
  // Whether `offset` lies in prose (always, without a language).
  [[nodiscard]] bool in_prose(std::size_t offset) const;
};

// The conventions of `text` in `language`.
[[nodiscard]] Conventions conventions_for(std::string_view text, const Language& language);

// Walks sorted ranges with offsets that mostly increase: each query costs amortised constant
// time; an offset below the last one starts again from the front.
class ProseCursor {
 public:
  explicit ProseCursor(const Conventions& c) : c_(c) {}
  [[nodiscard]] bool operator()(std::size_t offset);

 private:
  const Conventions& c_;
  std::size_t next_ = 0;
  std::size_t last_ = 0;
};

}  // namespace orvel::lint
