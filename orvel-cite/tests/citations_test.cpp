// Citation and cross-reference scanning, the cross-reference test and label blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvel/cite.hpp"
#include "orvel/hash.hpp"

namespace orvel::cite {
namespace {

// Only the keys are compared; offsets are checked separately.
std::vector<std::string> keys_of(const std::vector<CitationRef>& refs) {
  std::vector<std::string> keys;
  for (const CitationRef& r : refs) keys.push_back(r.key);
  return keys;
}

struct KeysCase {
  std::string_view text;
  std::vector<std::string> keys;
};

void expect_keys(const std::vector<KeysCase>& cases) {
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    EXPECT_EQ(keys_of(citations(c.text)), c.keys);
  }
}

// The range runs from the "@" to just past the key, in bytes. In "é@oak" the "@" is at 2 and the
// end at 6. A trailing "." or ":" is not part of the key.
TEST(Citations, ReportsRangesOfAtSignAndKey) {
  EXPECT_EQ(citations("see @oak99"), (std::vector<CitationRef>{{"oak99", 4, 10}}));
  EXPECT_EQ(citations("@oak.@elm"), (std::vector<CitationRef>{{"oak", 0, 4}, {"elm", 5, 9}}));
  // Offsets count bytes: "é" is two of them.
  EXPECT_EQ(citations("é@oak, x\n@fig:a-b:"),
            (std::vector<CitationRef>{{"oak", 2, 6}, {"fig:a-b", 10, 18}}));
  EXPECT_TRUE(citations("").empty());
}

// An "@" right after a letter, digit or "@" starts no citation. A key must begin with a letter,
// digit or underscore. Inner . : - + / are kept, but trailing punctuation is dropped. A backslash
// before the "@", an HTML comment and a link target all still count.
TEST(Citations, KeyRules) {
  expect_keys({
      {"mail me@oak.org or 1@x", {}},
      {"@@oak", {}},
      {"@-oak @.oak @:oak @+oak @/oak @ oak", {}},
      {"@_oak @1984 @Oak", {"_oak", "1984", "Oak"}},
      {"@a@b", {"a"}},
      {"@wave2020. @a.b.c... @x-: @k+/_", {"wave2020", "a.b.c", "x", "k+/_"}},
      {"[@a; @b, p. 3] [-@c] (@d) \\@e", {"a", "b", "c", "d", "e"}},
      {"@oak's @elm\r\n@ash", {"oak", "elm", "ash"}},
      {"<!-- @html --> [t](http://x/@link)", {"html", "link"}},
  });
}

// A code span opened on a line and never closed ends with that line, so "@ash" on the next line is
// found.
TEST(Citations, CodeSpansEndWithTheLine) {
  expect_keys({
      {"`@oak`", {}},
      {"``x`` @oak", {"oak"}},
      // Every backtick toggles, whatever the run length.
      {"``@oak``", {"oak"}},
      {"a ` @oak @elm\n@ash", {"ash"}},
      {"`a` @b `@c` @d", {"b", "d"}},
  });
}

// A fence is three or more backticks or tildes, after any white space, including NBSP and U+3000.
// Either kind closes either kind. A fence that is never closed hides the rest of the text. "> "
// before the fence, two backticks, or text before the fence on its line make no fence.
TEST(Citations, FencedBlocksAreSkipped) {
  expect_keys({
      {"```\n@a\n```\n@b", {"b"}},
      {"```python\n@a\n~~~\n@b", {"b"}},
      {"~~~~ info @x\n@a\n```` @y\n@b", {"b"}},
      {"\t```\n@a\n  ```\n@b", {"b"}},
      {"\u00A0\u3000```\n@a\n```\n@b", {"b"}},
      {"> ```\n@a\n", {"a"}},
      {"``\n@a", {"a"}},
      {"@a ```\n@b", {"a", "b"}},
      {"```\n@a", {}},
      {"```\n```\n```\n@a\n```\n@b", {"b"}},
  });
}

// Only the lowercase prefixes sec, fig, eq, tbl and lst, each with its colon, make a
// cross-reference. The prefix alone, as in "eq:", is enough.
TEST(IsXref, PrefixesOnly) {
  for (std::string_view key : {"sec:intro", "fig:a", "eq:", "eq:1", "tbl:", "lst:x", "sec:"})
    EXPECT_TRUE(is_xref(key)) << key;
  for (std::string_view key : {"Sec:intro", "eqn:1", "se", "", "eq", "sec", "fig-a", "tab:x"})
    EXPECT_FALSE(is_xref(key)) << key;
}

// Only labels with a cross-reference prefix are kept. Per these cases, a label also ends at a "."
// ("fig:a.b" gives "fig:a"). Neither "{" nor a newline ends it, and a label with no closing brace
// still counts. Labels inside code are found too.
TEST(Labels, CandidatesAndTheirEnds) {
  struct Case {
    std::string_view text;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"{", {}},
      {"{#", {}},
      {"{#sec:intro}", {"sec:intro"}},
      {"# T {#sec:intro .unnumbered}", {"sec:intro"}},
      {"![p](p.png){#fig:plot width=50%}", {"fig:plot"}},
      {"$$ E $$ {#eq:energy}\t{#tbl:t}", {"eq:energy", "tbl:t"}},
      {"{#fig:a.b}", {"fig:a"}},
      {"{#intro} {#Sec:x} {#}", {}},
      {"{#sec:a{#sec:b}", {"sec:a{#sec:b"}},
      {"{#sec:a\nb}", {"sec:a\nb"}},
      {"```\n{#lst:code}\n```", {"lst:code"}},
      {"`{#sec:span}`", {"sec:span"}},
      {"{#sec:a} {#sec:a}", {"sec:a"}},
      {"{{#sec:a}", {"sec:a"}},
      {"{#eq:}", {"eq:"}},
      {"text {#sec:end", {"sec:end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    const StringSet got = labels(c.text);
    // The result is a set, so repeats collapse.
    EXPECT_EQ(got, StringSet(c.labels.begin(), c.labels.end()));
  }
}

// The key of each label block, as a rename replaces it, and the repeats in text order.
TEST(Labels, DefinitionsWithTheirKeys) {
  // Every block starts at "{#". The key range points into the text, so a rename can replace just
  // those bytes.
  const std::string_view text = "# T {#sec:intro .x}\n{{#fig:a.b} `{#sec:intro}` {#intro}";
  const std::vector<LabelDefinition> found = label_definitions(text);
  std::vector<std::string> keys, labels;
  for (const LabelDefinition& d : found) {
    EXPECT_EQ(text.substr(d.start, 2), "{#");
    keys.emplace_back(text.substr(d.key_start, d.key_end - d.key_start));
    labels.push_back(d.label);
  }
  // Unlike labels(), the repeat of sec:intro is reported, and "{#intro}" is not.
  EXPECT_EQ(keys, (std::vector<std::string>{"sec:intro", "fig:a", "sec:intro"}));
  EXPECT_EQ(labels, keys);
  // With "{{#", the key still starts right after the "{#" that opens the block.
  EXPECT_EQ(found[1].key_start, text.find("fig:a"));
}

}  // namespace
}  // namespace orvel::cite
