// The cross-reference dialects: which references name which labels, and where labels are
// defined, for Quarto, bookdown and pandoc-crossref.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "orvel/cite.hpp"

namespace orvel::cite {
namespace {

// Besides enabling Quarto, "vid" is added as an extra cross-reference kind, so @Vid-clip and
// {#vid-clip} can be tested.
Dialects quarto() {
  Dialects d;
  d.quarto = true;
  d.quarto_kinds = {"vid"};
  return d;
}
Dialects bookdown() {
  Dialects d;
  d.bookdown = true;
  return d;
}
Dialects crossref() {
  Dialects d;
  d.crossref = true;
  return d;
}

// Each reference of `text` as "label" for a cross-reference, "@key" for a citation.
std::vector<std::string> references(std::string_view text, const Dialects& d) {
  std::vector<std::string> out;
  for (const CitationRef& r : citations(text, d)) {
    // label_of gives a label only when the dialects make the reference a cross-reference.
    // Otherwise it is written as a citation with "@" in front, so a test can tell the two apart.
    const std::optional<std::string> label = label_of(r, d);
    out.push_back(label ? *label : "@" + r.key);
  }
  return out;
}

// Definitions are kept in scan order with repeats, unlike labels(), which returns a set.
std::vector<std::string> labels_in_order(std::string_view text, const Dialects& d) {
  std::vector<std::string> out;
  for (const LabelDefinition& l : label_definitions(text, d)) out.push_back(l.label);
  return out;
}

struct Case {
  std::string_view text;
  std::vector<std::string> found;
};

void expect_references(const Dialects& d, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    EXPECT_EQ(references(c.text, d), c.found);
  }
}

// Both scans are compared. Expected repeats collapse in the StringSet, so the set check holds even
// where a label is defined twice.
void expect_labels(const Dialects& d, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    EXPECT_EQ(labels_in_order(c.text, d), c.found);
    EXPECT_EQ(labels(c.text, d), StringSet(c.found.begin(), c.found.end()));
  }
}

// With no dialect enabled, the two-argument calls must match the one-argument ones. In that plain
// scan a backslash does not hide @, "\@ref(x)" is just the citation "ref", and a capitalised
// "@Fig:a" stays a citation.
TEST(Dialects, NoneDeclaredIsTheDefaultScan) {
  const std::string_view text =
      "See \\@oak, @Fig:a, @fig-b and \\@ref(x). {#fig:a\nb} <div id=\"fig:c\">\n"
      "```\n{#lst:in-code}\n```\n<!-- {#sec:hidden} -->\n# Heading\n";
  EXPECT_EQ(citations(text, Dialects{}), citations(text));
  EXPECT_EQ(labels(text, Dialects{}), labels(text));
  EXPECT_EQ(label_definitions(text, Dialects{}), label_definitions(text));
  EXPECT_EQ(references(text, Dialects{}),
            (std::vector<std::string>{"@oak", "@Fig:a", "@fig-b", "@ref"}));
}

// A capitalised kind is lowercased in the label, but an all-capital one is not a kind. A kind with
// nothing after the dash stops the key at "fig". A mail address, a code span and \@ are skipped,
// while \\@ escapes only the backslash, so @fig-w counts.
TEST(Dialects, QuartoReferences) {
  expect_references(
      quarto(),
      {
          {"@fig-x, @tbl-a and @sec-intro.", {"fig-x", "tbl-a", "sec-intro"}},
          {"[@fig-a; @fig-b] [-@eq-c]", {"fig-a", "fig-b", "eq-c"}},
          {"@Fig-x @Thm-pyth @Vid-clip", {"fig-x", "thm-pyth", "vid-clip"}},
          {"@lst-a @thm-a @lem-a @cor-a @prp-a @cnj-a @def-a @exm-a @exr-a @sol-a @rem-a",
           {"lst-a", "thm-a", "lem-a", "cor-a", "prp-a", "cnj-a", "def-a", "exm-a", "exr-a",
            "sol-a", "rem-a"}},
          // The default cross-references stay; a kind alone, or an unknown one, is a citation.
          {"@sec:old @fig- @figure-x @vidx @FIG-x",
           {"sec:old", "@fig", "@figure-x", "@vidx", "@FIG-x"}},
          {"mail a@fig-x, `@fig-y`, \\@fig-z, \\\\@fig-w", {"fig-w"}},
      });
}

// A name without a known kind, such as setup, or with nothing after the kind is not a label. Cell
// options count only at the top of a braced executable cell: not after code, and not in a plain
// ```r fence. Colon labels of the default scan still count.
TEST(Dialects, QuartoLabels) {
  expect_labels(quarto(),
                {
                    {"![A](a.png){#fig-a width=50%}\n::: {#exm-b}\n:::\n## Intro {#sec-intro}\n",
                     {"fig-a", "exm-b", "sec-intro"}},
                    {"$$\nE\n$$ {#eq-e}\n: Caption {#tbl-t}\n{#vid-clip} {#setup} {#fig-}",
                     {"eq-e", "tbl-t", "vid-clip"}},
                    // Cell options at the top of an executable cell, quoted or not.
                    {"```{r}\n#| label: fig-plot\n#| echo: false\nplot()\n```\n", {"fig-plot"}},
                    {"```{python}\n#| label: \"tbl-t\"\n```\n```{ojs}\n//| label: fig-o\n```",
                     {"tbl-t", "fig-o"}},
                    {"```{r}\n#| label: setup\n```\n```{r}\nx\n#| label: fig-late\n```\n```r\n#| "
                     "label: fig-no\n```",
                     {}},
                    {"{#fig:x} {#sec:y}", {"fig:x", "sec:y"}},
                });
}

TEST(Dialects, BookdownReferences) {
  expect_references(
      bookdown(),
      {
          {"Figure \\@ref(fig:plot) and section \\@ref(intro).", {"fig:plot", "intro"}},
          {"\\@ref(tab:a)\\@ref(eq:b) @sec:c @wave2020", {"tab:a", "eq:b", "sec:c", "@wave2020"}},
          // Not a reference: empty, unclosed, with a space, escaped backslash, in code.
          {"\\@ref() \\@ref(a \\@ref(a b) \\@reference", {}},
          {"\\\\@ref(x) `\\@ref(y)`", {"@ref"}},
      });
  // In "See \@ref(fig:a)." the reference spans from the backslash at 4 to just past ")" at 16. The
  // key "fig:a" runs from 10 to 15.
  const std::vector<CitationRef> refs = citations("See \\@ref(fig:a).", bookdown());
  ASSERT_EQ(refs.size(), 1U);
  EXPECT_EQ(refs[0], (CitationRef{"fig:a", 4, 16, RefForm::Bookdown}));
  EXPECT_EQ(refs[0].key_begin(), 10U);
  EXPECT_EQ(refs[0].key_end(), 15U);
}

// Headings without their own identifier get a generated one, and a repeat gets "-1". YAML front
// matter is skipped, "#NoSpace" is not a heading, and a heading with nothing left ("# 33") becomes
// "section". Text labels use (\#name), and the empty and spaced forms are refused.
TEST(Dialects, BookdownLabels) {
  expect_labels(
      bookdown(),
      {
          // Headers with an identifier of their own, and those given one.
          {"# Introduction {#intro}\n## Methods and data\n### The *Dogs*?--in *my* house? {-}\n",
           {"intro", "methods-and-data", "the-dogs--in-my-house"}},
          {"---\ntitle: x\n# a comment {#sec:yaml}\n---\n# Results\n# Results\n# 3. "
           "Applications\n# 33\n#NoSpace\n",
           {"results", "results-1", "applications", "section"}},
          {"Text (\\#fig:a) and (\\#tab:b)\n$$ x (\\#eq:c) $$\n(\\#) (\\#a b)",
           {"fig:a", "tab:b", "eq:c"}},
          // A chunk's label gives its figure and its table; a theorem's gives its own prefix.
          {"```{r plot-a, fig.cap=\"A, b\"}\n```\n```{r, plot-b}\n```\n```{r "
           "label=\"plot-c\"}\n```",
           {"fig:plot-a", "tab:plot-a", "fig:plot-b", "tab:plot-b", "fig:plot-c", "tab:plot-c"}},
          {"```{theorem, pyth, name=\"P\"}\n```\n```{r echo=FALSE}\n```\n```{r}\n#| label: "
           "cars\n```",
           {"thm:pyth", "fig:cars", "tab:cars"}},
      });
  // For "x\n## A *b*\n..." the first definition starts at the "#" at 2, names the heading text
  // from 5 to the line end at 10, and is not spelled because the label is generated. The chunk's
  // starts at "{" (14), with "chunk" at 17 to 22. The third is its tab: twin.
  const std::vector<LabelDefinition> defs =
      label_definitions("x\n## A *b*\n```{r chunk}\n```\n", bookdown());
  ASSERT_EQ(defs.size(), 3U);
  EXPECT_EQ(defs[0], (LabelDefinition{"a-b", 2, 5, 10, false}));
  EXPECT_EQ(defs[1], (LabelDefinition{"fig:chunk", 14, 17, 22, false}));
}

// Markup, link targets, footnotes, leading numbers and most punctuation are dropped, and spaces
// become dashes. Letters with accents, "_", "-" and "." survive. A heading with nothing left gives
// an empty identifier.
TEST(Dialects, HeadingIdentifiers) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Heading identifiers in HTML", "heading-identifiers-in-html"},
      {"Maître d'hôtel", "maître-dhôtel"},
      {"*Dogs*?--in *my* house?", "dogs--in-my-house"},
      {"[HTML], [S5], or [RTF]?", "html-s5-or-rtf"},
      {"3. Applications", "applications"},
      {"33", ""},
      {"A [link](http://x.org/y) & `code`", "a-link-code"},
      {"snake_case and _emphasis_ v1.2", "snake_case-and-emphasis-v1.2"},
      {"Notes[^1] here^[inline]", "notes-here"},
  };
  for (const auto& [heading, id] : cases) EXPECT_EQ(heading_identifier(heading), id) << heading;
}

// A capitalised prefix is lowercased, but an all-capital one, a dash form and \@ are not
// cross-references. [@oak] stays a citation.
TEST(Dialects, CrossrefExtras) {
  expect_references(crossref(),
                    {
                        {"@Fig:a @Sec:b @Eq:c @Tbl:d @Lst:e @fig:f",
                         {"fig:a", "sec:b", "eq:c", "tbl:d", "lst:e", "fig:f"}},
                        {"\\@fig:a \\@oak [@oak] @FIG:a @Fig-a", {"@oak", "@FIG:a", "@Fig-a"}},
                    });
  // Any div tag carries a label, whatever the case of its tag name, its other attributes or its
  // quotes, as long as the id has a known prefix. "intro" has none, and "divx" is not a div.
  expect_labels(
      crossref(),
      {
          {"<div id=\"fig:sub\">\n![a](a.png){#fig:a}\n</div>", {"fig:sub", "fig:a"}},
          {"<DIV class=\"x\" id='fig:b'> <div id=\"intro\"> <divx id=\"fig:c\">", {"fig:b"}},
          // The name ends at white space, a line break included.
          {"![a](a.png){#fig:a\n  width=50%}\n{#sec:b\r\n}", {"fig:a", "sec:b"}},
      });
}

// Fenced blocks, HTML comments and code spans hide labels in every dialect. An unmatched backtick
// hides nothing, and a fence's own attributes still define a label.
TEST(Dialects, CodeAndCommentsDefineNothing) {
  for (const Dialects& d : {quarto(), bookdown(), crossref()}) {
    expect_labels(d, {
                         {"```\n{#fig:a}\n```\n~~~\n{#fig:b}\n~~~\n`{#fig:c}` {#fig:d}", {"fig:d"}},
                         {"<!-- {#fig:a}\n{#fig:b} --> {#fig:c} <!-- {#fig:d} -->", {"fig:c"}},
                         {"``x`` {#fig:a} ` {#fig:b}\n{#fig:c}", {"fig:a", "fig:c"}},
                         // A code block's own attributes name it.
                         {"```{#lst:code .python}\nx\n```", {"lst:code"}},
                     });
  }
}

// When a key is renamed, a capital on the old reference's first letter is carried to the new name.
// A Bookdown reference takes the new label unchanged.
TEST(Dialects, KeyNamingKeepsTheCapital) {
  const CitationRef upper{"Fig-a", 0, 6};
  const CitationRef lower{"fig-a", 0, 6};
  const CitationRef ref{"fig:a", 0, 12, RefForm::Bookdown};
  EXPECT_EQ(key_naming(upper, "fig-b"), "Fig-b");
  EXPECT_EQ(key_naming(lower, "fig-b"), "fig-b");
  EXPECT_EQ(key_naming(ref, "fig:b"), "fig:b");
}

Dialects all_dialects() {
  Dialects d = quarto();
  d.bookdown = d.crossref = true;
  return d;
}

// What every scan promises: references and definitions lie in the text, in order, and a spelled
// label is the text at its name.
void check_invariants(std::string_view text, const Dialects& d) {
  // References must not overlap, so each must start at or after the previous end. Definitions only
  // need non-decreasing starts.
  std::size_t previous_end = 0;
  for (const CitationRef& r : citations(text, d)) {
    ASSERT_FALSE(r.key.empty());
    ASSERT_GE(r.start, previous_end);
    ASSERT_LE(r.end, text.size());
    ASSERT_EQ(text.substr(r.key_begin(), r.key_end() - r.key_begin()), r.key);
    previous_end = r.end;
  }
  std::size_t previous_start = 0;
  for (const LabelDefinition& l : label_definitions(text, d)) {
    ASSERT_FALSE(l.label.empty());
    ASSERT_LE(previous_start, l.start);
    ASSERT_LE(l.start, l.key_start);
    ASSERT_LE(l.key_start, l.key_end);
    ASSERT_LE(l.key_end, text.size());
    // A generated label, such as a heading identifier, is not in the text, so only spelled labels
    // are compared with it.
    if (l.spelled) {
      ASSERT_EQ(text.substr(l.key_start, l.key_end - l.key_start), l.label);
    }
    previous_start = l.start;
  }
}

TEST(Dialects, RandomTextKeepsTheInvariants) {
  // The fixed seed makes every run draw the same 3000 texts, each of 0 to 39 pieces.
  std::mt19937_64 rng(30);
  const std::string_view pieces[] = {"@",       "\\",   "ref(", ")",      "{#",    "}",      "fig-",
                                     "fig:",    "sec:", " ",    "\n",     "`",     "```{r ", "#| ",
                                     "label: ", "<!--", "-->",  "<div ",  "id=\"", "\"",     "(\\#",
                                     "# ",      "x",    "_a_",  "\u00e9", ",",     "=",      "'"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 40; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    SCOPED_TRACE(text);
    check_invariants(text, all_dialects());
    // An ASSERT failing inside check_invariants returns only from that helper, so the loop stops
    // here to avoid piling up failures.
    if (HasFatalFailure()) return;
  }
}

// Each text repeats a partial construct 100000 times. A scan that restarted at each opening would
// be quadratic and exceed the 5-second bound.
TEST(Dialects, PathologicalInputsStayLinear) {
  constexpr std::size_t kN = 100000;
  const auto repeat = [](std::string_view piece) {
    std::string out;
    for (std::size_t i = 0; i < kN; ++i) out += piece;
    return out;
  };
  const std::vector<std::string> texts = {
      repeat("<div "),      repeat("<div id=\""),
      repeat("(\\#"),       repeat("\\@ref("),
      repeat("\\"),         repeat("<!--"),
      repeat("{#"),         "```{r " + repeat("a, "),
      repeat("# ["),        "# " + repeat("]("),
      "# " + repeat("_x "), repeat("```{r x}\n#| label: a\n"),
  };
  for (const std::string& text : texts) {
    const auto started = std::chrono::steady_clock::now();
    check_invariants(text, all_dialects());
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 5.0) << text.substr(0, 20);
  }
}

}  // namespace
}  // namespace orvel::cite
