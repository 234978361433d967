// Randomised checks of what every finding of both lints must satisfy on any valid UTF-8 text.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>

#include "orvel/conventions.hpp"
#include "orvel/lint.hpp"
#include "orvel/utf8.hpp"

namespace orvel::lint {
namespace {

// Valid UTF-8 built from Markdown-ish pieces, long ASCII runs (so the word-wise skip meets
// characters at every alignment) and characters of every encoded length.
std::string random_text(std::mt19937& rng) {
  static const std::string_view pieces[] = {
      ". ",   "! ",     "? ",     ".\" ",   ") ",     "]",      "'",      "A",
      "z",    " ",      "  ",     "\t",     "\r\n",   "\n",     "\n\n",   "```",
      "~~~",  "    ",   "# ",     "- ",     "> ",     "| ",     "12. ",   "3) ",
      "2024", "\u00A0", "\u2014", "\u201C", "\u2026", "\u3000", "\u0085", "\uFEFF"};
  auto below = [&](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng);
  };
  std::string text;
  const std::uint32_t count = below(60);
  for (std::uint32_t i = 0; i < count; ++i) {
    switch (below(4)) {
      case 0:
        text += pieces[below(std::size(pieces))];
        break;
      case 1:
        text.append(below(70), static_cast<char>('a' + below(26)));
        break;
      case 2: {
        // Any scalar value outside ASCII; surrogates are not characters.
        static const std::uint32_t limits[] = {0x800, 0x10000, 0x110000};
        const std::uint32_t limit = limits[below(3)];
        std::uint32_t cp = 0x80 + below(limit - 0x80);
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xE000;
        utf8::append(text, cp);
        break;
      }
      default:
        text += static_cast<char>(0x01 + below(0x7F));
    }
  }
  return text;
}

bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u;
}

void expect_well_placed(std::string_view text, const std::vector<LintFinding>& found) {
  for (std::size_t i = 0; i < found.size(); ++i) {
    const LintFinding& f = found[i];
    EXPECT_LT(f.start, f.end);
    EXPECT_LE(f.end, text.size());
    EXPECT_TRUE(on_boundary(text, f.start) && on_boundary(text, f.end));
    if (i > 0) {
      EXPECT_LT(found[i - 1].start, f.start);
    }
  }
}

TEST(LintProperties, FindingsLieOnCharactersInTextOrder) {
  std::mt19937 rng(20240611);
  std::size_t sembr_total = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = random_text(rng);
    ASSERT_TRUE(utf8::valid(text));
    SCOPED_TRACE(text);

    const std::vector<LintFinding> ascii = ascii_lints(text);
    expect_well_placed(text, ascii);
    // Exactly the non-ASCII characters, each named in its own message.
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size();) {
      const utf8::Char c = utf8::decode(text, at);
      if (c.cp >= 0x80) {
        ASSERT_LT(next, ascii.size());
        const LintFinding& f = ascii[next++];
        EXPECT_EQ(f.start, at);
        EXPECT_EQ(f.end, at + c.len);
        EXPECT_NE(f.message.find("'" + text.substr(at, c.len) + "'"), std::string::npos);
        EXPECT_NE(f.kind, LintKind::SemanticLineBreak);
      }
      at += c.len;
    }
    EXPECT_EQ(next, ascii.size());

    // Each sembr finding covers one whole line's content.
    const std::vector<LintFinding> sembr = sembr_lints(text);
    expect_well_placed(text, sembr);
    sembr_total += sembr.size();
    for (const LintFinding& f : sembr) {
      EXPECT_TRUE(f.start == 0 || text[f.start - 1] == '\n');
      EXPECT_EQ(f.end, std::min(text.find('\n', f.start), text.size()));
      EXPECT_EQ(f.kind, LintKind::SemanticLineBreak);
    }
  }
  EXPECT_GT(sembr_total, 100u);  // the generator does produce flagged lines
}

TEST(LintProperties, ConventionsFindInProseAndFixForGood) {
  std::mt19937 rng(20261214);
  static const std::string_view marks[] = {
      "\u00AB", "\u00BB",    "\u201E", "\u201C", "\u201D", "\u2018", "\u2019", "\u201A", "\u2039",
      "\u203A", "\u202F",    "\u00A0", "`",      "$",      "<!--",   "-->",    "---\n",  "{#a}",
      "](x)",   "http://x ", "\\cmd{", "<div>",  "\u0430", "\u200B", "z. B. ", "J. "};
  const std::span<const Language> all = languages();
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    for (int piece = 0; piece < 4; ++piece) {
      text += random_text(rng);
      text += marks[std::uniform_int_distribution<std::size_t>(0, std::size(marks) - 1)(rng)];
    }
    const Language& language = all[static_cast<std::size_t>(round) % all.size()];
    SCOPED_TRACE(std::string(language.tag) + ": " + text);
    const Conventions conventions = conventions_for(text, language);
    for (std::size_t i = 0; i < conventions.prose.size(); ++i) {
      const ByteRange& r = conventions.prose[i];
      EXPECT_LT(r.first, r.second);
      EXPECT_LE(r.second, text.size());
      if (i > 0) {
        EXPECT_LT(conventions.prose[i - 1].second, r.first);
      }
    }
    const std::vector<LintFinding> ascii = ascii_lints(text, conventions);
    expect_well_placed(text, ascii);
    std::string fixed;
    std::size_t copied = 0;
    for (const LintFinding& f : ascii) {
      EXPECT_TRUE(conventions.in_prose(f.start));
      if (f.kind != LintKind::SmartPunctuation) continue;
      EXPECT_FALSE(f.replacement.empty());
      EXPECT_NE(f.replacement, text.substr(f.start, f.end - f.start));  // a correct character stays
      fixed.append(text, copied, f.start - copied);
      fixed += f.replacement;
      copied = f.end;
    }
    fixed.append(text, copied);
    // With the ASCII advice, what the fix wrote needs no second fix. (Elsewhere a replaced mark
    // can change whether its neighbour opens or closes, so a second pass may still find one.)
    if (language.ascii_advice) {
      for (const LintFinding& f : ascii_lints(fixed, conventions_for(fixed, language)))
        EXPECT_NE(f.kind, LintKind::SmartPunctuation) << fixed.substr(f.start, f.end - f.start);
    }
    expect_well_placed(text, sembr_lints(text, conventions));
  }
}

}  // namespace
}  // namespace orvel::lint
