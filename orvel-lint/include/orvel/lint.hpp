// Prose lints over the UTF-8 text of one document: non-ASCII and typographic characters, and
// lines that hold more than one sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/conventions.hpp"

namespace orvel::lint {

enum class LintKind : std::uint8_t { SmartPunctuation, NonAscii, SemanticLineBreak };

struct LintFinding {
  std::string message;
  std::size_t start = 0;  // byte offset of the flagged span
  std::size_t end = 0;    // one past its last byte
  LintKind kind = LintKind::NonAscii;
  // What a SmartPunctuation finding of the writer's conventions suggests instead (the chapter's
  // own quotation mark, an ASCII spelling); empty: ascii_replacement of the character.
  std::string replacement = {};

  friend bool operator==(const LintFinding&, const LintFinding&) = default;
};

// The ASCII spelling of a typographic character (the one a SmartPunctuation finding names), or
// nothing for any other character.
[[nodiscard]] std::optional<std::string_view> ascii_replacement(char32_t cp);

// One finding per character outside ASCII, in text order.
[[nodiscard]] std::vector<LintFinding> ascii_lints(std::string_view text);

// Under the writer's conventions (the plain scan above without a language): only prose is
// read, and only what is likely an accident is reported. A letter never is. SmartPunctuation:
// a typographic character that is not the language's own (in English, every one that has an
// ASCII spelling; elsewhere, another language's quotation marks and spaces), with its
// replacement. NonAscii: invisible and format characters (a byte order mark only inside the
// text), control characters, the non-breaking hyphen, spaces other than the language's own, and
// the letters of a word that stand out from its script.
[[nodiscard]] std::vector<LintFinding> ascii_lints(std::string_view text,
                                                   const Conventions& conventions);

// The runs of spaces between the sentences of one line, as [start, end) offsets in `line`: each
// follows a sentence's end and precedes the next one's start (where sembr_lints sees them).
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> sentence_breaks(
    std::string_view line);

// The same for the line [line_start, line_end) of `text` under the writer's conventions.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> sentence_breaks(
    std::string_view text, std::size_t line_start, std::size_t line_end,
    const Conventions& conventions);

// One finding per prose line that holds the end of a sentence and the start of the next.
[[nodiscard]] std::vector<LintFinding> sembr_lints(std::string_view text);
// Under the writer's conventions: the terminator and the capital lie in prose; a full stop that
// ends one of the language's abbreviations, a single capital initial or (where the language
// writes them so) an ordinal number ends no sentence; the sentence may close with the language's
// quotation marks and begin with any capital letter.
[[nodiscard]] std::vector<LintFinding> sembr_lints(std::string_view text,
                                                   const Conventions& conventions);

// The words of prose in a Markdown text, as a reader of the rendered text counts them. A word is
// a run of characters that are not White_Space holding at least one letter or digit, so "--",
// "*" and list bullets are not words while "well-known", "1984" and "@key" are one each. Fenced
// and indented code, HTML comments, link destinations (with their titles), link reference
// definitions and {#...} attributes are not read; a piece left out joins the text around it, as
// it does when rendered. The text of links, images' alternative text and code spans count.
[[nodiscard]] std::size_t count_words(std::string_view text);

}  // namespace orvel::lint
