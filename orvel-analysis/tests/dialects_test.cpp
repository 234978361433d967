// Findings, go to definition, completion and the manuscript's labels read in a toolchain's
// cross-reference syntax.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "orvel/analysis/completion.hpp"
#include "orvel/analysis/definition.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/manuscript.hpp"

namespace orvel::analysis {
namespace {

namespace fs = std::filesystem;

// Sets only the three switches; every other field keeps its default.
cite::Dialects dialect(bool quarto, bool bookdown, bool crossref) {
  cite::Dialects d;
  d.quarto = quarto;
  d.bookdown = bookdown;
  d.crossref = crossref;
  return d;
}

// "oak" is the only known key. Only undefined-citation and undefined-cross-reference messages are
// kept, in the order collect_findings returns them.
std::vector<std::string> reference_messages(std::string_view text, const cite::Dialects& d) {
  std::vector<std::string> out;
  for (const Finding& f : collect_findings(text, StringSet{"oak"}, nullptr, d))
    if (f.rule == Rule::UndefinedCitation || f.rule == Rule::UndefinedCrossReference)
      out.push_back(f.message);
  return out;
}

// In the quarto case, @Fig-p finds {#fig-p} despite the capital, and a cell's "#| label:" defines
// fig-cell. An id inside an HTML comment defines nothing. With no dialect, every cross-reference
// form is read as a plain citation key.
TEST(DialectFindings, UndefinedReferencesInEachSyntax) {
  struct Case {
    const char* what;
    cite::Dialects dialects;
    std::string_view text;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"quarto",
       dialect(true, false, false),
       "# A {#sec-a}\n![p](p.png){#fig-p}\nSee @sec-a, @Fig-p, [@tbl-gone; @oak] and @nokey.\n"
       "```{r}\n#| label: fig-cell\n```\n@fig-cell <!-- {#fig-hidden} --> @fig-hidden\n",
       {"undefined cross-reference @tbl-gone", "undefined citation @nokey",
        "undefined cross-reference @fig-hidden"}},
      {"bookdown",
       dialect(false, true, false),
       "# Introduction\nSee \\@ref(introduction), \\@ref(fig:cars), \\@ref(tab:gone) and "
       "\\@oak.\n```{r cars}\n```\n",
       {"undefined cross-reference \\@ref(tab:gone)"}},
      {"pandoc-crossref",
       dialect(false, false, true),
       "<div id=\"fig:sub\">\n![a](a.png){#fig:a\n  width=50%}\n</div>\n"
       "@Fig:sub, @fig:a and @Sec:gone; \\@oak2 `{#sec:code}` @sec:code\n",
       {"undefined cross-reference @Sec:gone", "undefined cross-reference @sec:code"}},
      // None declared: every one of those forms as the default scan reads it.
      {"default",
       cite::Dialects{},
       "{#fig:a\nb} @Fig:a \\@ref(x) @fig-x `{#sec:code}` @sec:code\n",
       {"undefined citation @Fig:a", "undefined citation @ref", "undefined citation @fig-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reference_messages(c.text, c.dialects), c.messages);
  }
}

TEST(DialectFindings, DefinitionAndCompletion) {
  const cite::Dialects quarto = dialect(true, false, false);
  const std::string_view text = "Intro\n::: {#exm-x}\n:::\nSee @Exm-x.\n";
  const std::optional<Range> range = find_definition(text, Position{3, 6}, quarto);
  ASSERT_TRUE(range);
  EXPECT_EQ(*range, (Range{{1, 6}, {1, 11}}));  // exm-x, without "{#"
  // Without the quarto dialect, no definition is found.
  EXPECT_FALSE(find_definition(text, Position{3, 6}));

  const cite::Dialects bookdown = dialect(false, true, false);
  const std::string_view rmd = "# Results\n```{r cars}\n```\nSee \\@ref(ca";
  // The bibliography entries given to complete. None of them may appear inside \@ref(...).
  const auto none = [] { return std::vector<cite::BibEntry>{{"cat1999", "Cats"}}; };
  const auto items = complete(rmd, Position{3, 12}, none, {}, bookdown);
  ASSERT_TRUE(items);
  std::vector<std::string> labels;
  for (const CompletionItem& i : *items) labels.push_back(i.label);
  EXPECT_EQ(labels, (std::vector<std::string>{}));  // the prefix "ca" is no label's beginning
  // Character 10 is right after "(", so the prefix is empty and all three labels come back.
  const auto all = complete(rmd, Position{3, 10}, none, {}, bookdown);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 3U);  // results, fig:cars, tab:cars; no bibliography entry
  // Without the bookdown dialect, nothing is offered at that spot.
  EXPECT_FALSE(complete(rmd, Position{3, 10}, none));
}

TEST(DialectFindings, ManuscriptLabelsAndDuplicates) {
  std::string pattern = (fs::temp_directory_path() / "orvel-dialects-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  std::ofstream(root / "a.qmd") << "# A {#sec-a}\n```{r}\n#| label: fig-plot\n```\n";
  std::ofstream(root / "b.qmd") << "# B {#sec-b}\n![x](x.png){#fig-plot}\n";
  Manuscript m(root);
  // Both chapter files are listed explicitly, relative to the root.
  m.set_chapters({root, {root / "a.qmd", root / "b.qmd"}, true});
  m.refresh();
  EXPECT_FALSE(m.defines("sec-a"));  // the default syntax has no such label
  m.set_dialects(dialect(true, false, false));
  m.refresh();
  EXPECT_TRUE(m.defines("sec-a"));
  EXPECT_TRUE(m.defines("fig-plot"));
  std::vector<Finding> found;
  m.add_duplicates((root / "b.qmd").lexically_normal().string(), found);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].message, "duplicate label {#fig-plot}, first defined in a.qmd:3");
  EXPECT_EQ(found[0].start, 24U);
  EXPECT_EQ(found[0].end, 34U);

  // In bookdown, a heading's identifier in two chapters is no duplicate: the book makes it
  // unique. A label block is.
  std::ofstream(root / "a.qmd") << "# Introduction\n{#sec:x}\n";
  std::ofstream(root / "b.qmd") << "# Introduction\n{#sec:x}\n";
  m.set_dialects(dialect(false, true, false));
  m.refresh();
  found.clear();
  m.add_duplicates((root / "b.qmd").lexically_normal().string(), found);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].message, "duplicate label {#sec:x}, first defined in a.qmd:2");
  fs::remove_all(root);
}

}  // namespace
}  // namespace orvel::analysis
