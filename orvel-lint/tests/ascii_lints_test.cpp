// Tests of the non-ASCII and typographic character lint.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "orvel/lint.hpp"
#include "orvel/utf8.hpp"

namespace orvel::lint {
namespace {

TEST(AsciiLints, AsciiTextGivesNothing) {
  EXPECT_TRUE(ascii_lints("").empty());
  EXPECT_TRUE(ascii_lints("Plain prose.\n```\ncode ~ `x` @key {#sec:a}\n```\n\t\x7f").empty());
}

TEST(AsciiLints, MessageKindAndSpanPerCharacter) {
  struct Case {
    std::string character;
    LintKind kind;
    std::string message;
  };
  const Case cases[] = {
      // The whole replacement table.
      {"\u00A0", LintKind::SmartPunctuation, "smart punctuation '\u00A0' -> \" \""},
      {"\u2002", LintKind::SmartPunctuation, "smart punctuation '\u2002' -> \" \""},
      {"\u2003", LintKind::SmartPunctuation, "smart punctuation '\u2003' -> \" \""},
      {"\u2009", LintKind::SmartPunctuation, "smart punctuation '\u2009' -> \" \""},
      {"\u2013", LintKind::SmartPunctuation, "smart punctuation '\u2013' -> \"-\""},
      {"\u2014", LintKind::SmartPunctuation, "smart punctuation '\u2014' -> \"--\""},
      {"\u2018", LintKind::SmartPunctuation, "smart punctuation '\u2018' -> \"'\""},
      {"\u2019", LintKind::SmartPunctuation, "smart punctuation '\u2019' -> \"'\""},
      {"\u201A", LintKind::SmartPunctuation, "smart punctuation '\u201A' -> \"'\""},
      {"\u2032", LintKind::SmartPunctuation, "smart punctuation '\u2032' -> \"'\""},
      {"\u201C", LintKind::SmartPunctuation, "smart punctuation '\u201C' -> \"\"\""},
      {"\u201D", LintKind::SmartPunctuation, "smart punctuation '\u201D' -> \"\"\""},
      {"\u201E", LintKind::SmartPunctuation, "smart punctuation '\u201E' -> \"\"\""},
      {"\u2033", LintKind::SmartPunctuation, "smart punctuation '\u2033' -> \"\"\""},
      {"\u2026", LintKind::SmartPunctuation, "smart punctuation '\u2026' -> \"...\""},
      // Look-alikes that deliberately have no replacement.
      {"\u201B", LintKind::NonAscii, "non-ASCII U+201B '\u201B'"},
      {"\u201F", LintKind::NonAscii, "non-ASCII U+201F '\u201F'"},
      {"\u2010", LintKind::NonAscii, "non-ASCII U+2010 '\u2010'"},
      {"\u2011", LintKind::NonAscii, "non-ASCII U+2011 '\u2011'"},
      {"\u2012", LintKind::NonAscii, "non-ASCII U+2012 '\u2012'"},
      {"\u2015", LintKind::NonAscii, "non-ASCII U+2015 '\u2015'"},
      {"\u2004", LintKind::NonAscii, "non-ASCII U+2004 '\u2004'"},
      {"\u2008", LintKind::NonAscii, "non-ASCII U+2008 '\u2008'"},
      {"\u200A", LintKind::NonAscii, "non-ASCII U+200A '\u200A'"},
      {"\u202F", LintKind::NonAscii, "non-ASCII U+202F '\u202F'"},
      {"\u200B", LintKind::NonAscii, "non-ASCII U+200B '\u200B'"},
      {"\uFEFF", LintKind::NonAscii, "non-ASCII U+FEFF '\uFEFF'"},
      // Every encoded length and hexadecimal width.
      {"\u0080", LintKind::NonAscii, "non-ASCII U+0080 '\u0080'"},
      {"\u00E9", LintKind::NonAscii, "non-ASCII U+00E9 '\u00E9'"},
      {"\u07FF", LintKind::NonAscii, "non-ASCII U+07FF '\u07FF'"},
      {"\u0800", LintKind::NonAscii, "non-ASCII U+0800 '\u0800'"},
      {"\U00010000", LintKind::NonAscii, "non-ASCII U+10000 '\U00010000'"},
      {"\U0001F600", LintKind::NonAscii, "non-ASCII U+1F600 '\U0001F600'"},
      {"\U0010FFFF", LintKind::NonAscii, "non-ASCII U+10FFFF '\U0010FFFF'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string text = "ab" + c.character + "c";
    const std::vector<LintFinding> found = ascii_lints(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (LintFinding{c.message, 2, 2 + c.character.size(), c.kind}));
    // The replacement offered to callers is the one the message names, and only for these.
    const std::optional<std::string_view> ascii =
        ascii_replacement(utf8::decode(c.character, 0).cp);
    ASSERT_EQ(ascii.has_value(), c.kind == LintKind::SmartPunctuation);
    if (ascii) {
      EXPECT_TRUE(c.message.ends_with("-> \"" + std::string(*ascii) + '"'));
    }
  }
}

TEST(AsciiLints, NeighboursAreNotMergedAndComeInTextOrder) {
  const std::string text =
      "\uFEFF\u201Cword\u201D\u2026\u2026\u2026 caf\u00E9 `\u00E9` <http://x/\u00E9>";
  const std::vector<LintFinding> found = ascii_lints(text);
  const std::vector<std::pair<std::size_t, std::size_t>> spans = {
      {0, 3}, {3, 6}, {10, 13}, {13, 16}, {16, 19}, {19, 22}, {26, 28}, {30, 32}, {44, 46}};
  ASSERT_EQ(found.size(), spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].start, spans[i].first);
    EXPECT_EQ(found[i].end, spans[i].second);
  }
  EXPECT_EQ(found[0].kind, LintKind::NonAscii);   // byte order mark
  EXPECT_EQ(found[3].message, found[5].message);  // three ellipses, three findings
}

}  // namespace
}  // namespace orvel::lint
