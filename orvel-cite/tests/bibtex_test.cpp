// BibTeX reader: entry finding, keys and the title field search.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orvel/cite.hpp"

namespace orvel::cite {
namespace {

// The expected title is the key whenever the entry has no title field.
struct Case {
  std::string_view text;
  std::vector<BibEntry> entries;
};

// Each text goes through both readers. parse_bib must give the expected keys and titles, and
// parse_bib_keys the same keys in the same order.
void expect_entries(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    const std::vector<BibEntry> got = parse_bib(c.text);
    ASSERT_EQ(got.size(), c.entries.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.entries[i].key) << "entry " << i;
      EXPECT_EQ(got[i].title, c.entries[i].title) << "entry " << i;
    }
    std::vector<std::string> keys;
    for (const BibEntry& e : c.entries) keys.push_back(e.key);
    EXPECT_EQ(parse_bib_keys(c.text), keys);
  }
}

// Some rules these cases show: an empty type "@{" is accepted, but parentheses are not. An entry
// with no key is skipped, while repeated keys are all kept. A line starting with "%" still has its
// entries read, and an "@" inside a value starts no entry.
TEST(ParseBib, FindsEntries) {
  expect_entries({
      {"", {}},
      {"no entries here, just text", {}},
      {"@misc{key3}", {{"key3", "key3"}}},
      {"@misc {a}\n@misc\n\t{b}", {{"a", "a"}, {"b", "b"}}},
      {"@{key10, title={T}}", {{"key10", "T"}}},
      {"@misc(key11, title={T})", {}},
      {"@misc{, title={T}} @misc{k}", {{"k", "k"}}},
      {"@misc{a, title={1}}\n@book{a, title={2}}", {{"a", "1"}, {"a", "2"}}},
      {"% @misc{p}\n\xEF\xBB\xBF@misc{q}", {{"p", "p"}, {"q", "q"}}},
      {"@misc{e, note={mail x@y.org}, title={T}} @misc{f}", {{"e", "T"}, {"f", "f"}}},
      // Braces count inside quoted values too: the entry ends at the quoted brace.
      {"@misc{g, note=\"}\", title={T}} @misc{h}", {{"g", "g"}, {"h", "h"}}},
  });
}

// The type names are matched in any case. The macro in "title = foo" is not expanded. "@comment"
// without a brace swallows nothing, and "@strings" is an ordinary entry.
TEST(ParseBib, SkipsStringCommentAndPreambleInAnyCase) {
  expect_entries({
      {"@string{foo = {Bar}} @misc{k, title = foo}", {{"k", "foo"}}},
      {"@Comment{x} @PREAMBLE{x} @sTrInG{x} @misc{k}", {{"k", "k"}}},
      {"@comment @misc{k}", {{"k", "k"}}},
      {"@comment x @misc{k}", {{"k", "k"}}},
      {"@comment{@misc{hidden}} @misc{k}", {{"k", "k"}}},
      {"@strings{k}", {{"k", "k"}}},
  });
}

// The key ends at a comma or at ASCII white space: in "k:2020/x\tfoo" the key is "k:2020/x". A key
// made only of non-ASCII white space leaves no entry.
TEST(ParseBib, Keys) {
  expect_entries({
      {"@Book{ key1 ,TITLE=\"Quoted Title\", year=2001}", {{"key1", "Quoted Title"}}},
      {"@misc{\n\tk:2020/x\tfoo}", {{"k:2020/x", "k:2020/x"}}},
      // Only ASCII white space ends a key; other White_Space is trimmed from its ends.
      {"@misc{\u00A0k\u2003, title={T}}", {{"k", "T"}}},
      {"@misc{\u00A0, title={T}}", {}},
      {"@misc{Ünï, title={T}}", {{"Ünï", "T"}}},
  });
}

// "title" counts in any case only when no letter sits directly before or after it. That rules out
// booktitle, subtitle, maintitle, titleaddon and éTitle, while short_title matches. A "title ="
// inside another field's value is found first, and a "title" with no "=" after it is passed over.
TEST(ParseBib, TitleFieldSearch) {
  expect_entries({
      {"@article{wave2020, title = {A {Study} of\n   Things}}",
       {{"wave2020", "A Study of Things"}}},
      {"@misc{key2, year = 1999}", {{"key2", "key2"}}},
      {"@misc{key6, booktitle = {Proceedings}, title = {Paper}}", {{"key6", "Paper"}}},
      {"@misc{key7, booktitle = {Proceedings}}", {{"key7", "key7"}}},
      {"@misc{k, subtitle={S}, maintitle={M}, titleaddon={A}}", {{"k", "k"}}},
      {"@misc{k, short_title = {Short}, title = {Long}}", {{"k", "Short"}}},
      {"@misc{k, éTitle = {X}, TiTlE\u00A0=\u3000{Y}}", {{"k", "Y"}}},
      {"@misc{k, title {X}, title\n=\n{Z}}", {{"k", "Z"}}},
      {"@misc{key8, note = {see title = {X}}, title = {Y}}", {{"key8", "X"}}},
      {"@misc{title, title = {T}}", {{"title", "T"}}},
  });
}

// Only the first part of a # concatenation becomes the title. Braces inside the value are dropped.
// Any white space, including U+2028 and NBSP, is folded to single spaces and trimmed at both ends.
TEST(ParseBib, TitleValueForms) {
  expect_entries({
      {"@misc{key4, title = 1984,}", {{"key4", "1984"}}},
      {"@misc{k, title = jgr }", {{"k", "jgr"}}},
      {"@misc{key5, title = {}}", {{"key5", ""}}},
      {"@misc{k, title = }", {{"k", ""}}},
      {"@misc{key9, title = \"A\" # \"B\"}", {{"key9", "A"}}},
      {"@misc{k, title = \"{DNA} and {RNA\"}", {{"k", "DNA and RNA"}}},
      {"@misc{k, title = \"open}", {{"k", "open"}}},
      {"@misc{k, title = {  a\t\r\n b\u2028c\u00A0 }}", {{"k", "a b c"}}},
      {"@misc{k, title = {a{ }b{}c}}", {{"k", "a bc"}}},
  });
}

// An entry whose braces never balance runs to the end of the text, so any entry after it is not
// found. Its open title gives "". In the last case, the key itself runs to the end.
TEST(ParseBib, UnbalancedEntryTakesTheRest) {
  expect_entries({
      {"@misc{key12, title={Open", {{"key12", ""}}},
      {"@misc{key12, title={Open @misc{k2}", {{"key12", ""}}},
      {"@misc{a} @misc{b, title = \"T\" @misc{c}", {{"a", "a"}, {"b", "T"}}},
      {"@misc{k, title = ", {{"k", ""}}},
      {"@misc{@a{@a{", {{"@a{@a{", "@a{@a{"}}},
  });
}

// UnclosedEntry holds the one-based line of the open entry's "@", then the number of entries
// before it. Skipped types are not counted, but an unclosed @string is still reported.
TEST(ParseBib, TheUnclosedEntryIsPlaced) {
  struct Case {
    std::string_view text;
    std::optional<UnclosedEntry> unclosed;
  };
  const Case cases[] = {
      {"@misc{a}\n@misc{b}\n", std::nullopt},
      {"", std::nullopt},
      {"@misc{a, title={Open", UnclosedEntry{1, 0}},
      // Skipped types are not entries; the entries the open one swallows are not counted.
      {"@comment{x}\n@misc{a}\n\n@book{b, title={T}\n@misc{c}\n@misc{d}\n", UnclosedEntry{4, 1}},
      {"@misc{a} @misc{b}\n% note\n@string{s = {x\n@misc{c}", UnclosedEntry{3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(find_unclosed_bib_entry(c.text), c.unclosed);
  }
}

// Keys of a text fed in pieces cut anywhere are the keys of the whole text: entries and
// types cut in the middle, unclosed entries, @string and @comment, at signs in values.
TEST(BibKeyParser, PiecesCutAnywhereGiveTheKeysOfTheWhole) {
  // The fixed seed makes every run cut the text the same way, so a failure can be reproduced.
  std::mt19937 rng(7);
  static const char* const parts[] = {"@article{k1, title={A {nested} title}}\n",
                                      "@book  {k2,\n title = \"x\"}\n",
                                      "@string{jgr = {J}}\n",
                                      "@comment{ignored}\n",
                                      "mail@example.org ",
                                      "@misc{",
                                      "}",
                                      "{",
                                      "caf\xC3\xA9 ",
                                      "@preamble{\"x\"}",
                                      "@inproceedings{k3,}",
                                      "@ misc{k4}",
                                      "@misc(k5)",
                                      "\n",
                                      "@",
                                      "text "};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // From 0 to 39 parts, so the empty text is covered too.
    const std::size_t count = rng() % 40;
    for (std::size_t i = 0; i < count; ++i) text += parts[rng() % std::size(parts)];
    BibKeyParser parser;
    for (std::size_t at = 0; at < text.size();) {
      // Pieces run from 1 to 16 bytes, and the last one is clipped to what is left of the text.
      const std::size_t size = std::min<std::size_t>(text.size() - at, 1 + rng() % 16);
      parser.feed(std::string_view(text).substr(at, size));
      at += size;
    }
    ASSERT_EQ(std::move(parser).finish(), parse_bib_keys(text)) << text;
  }
}

}  // namespace
}  // namespace orvel::cite
