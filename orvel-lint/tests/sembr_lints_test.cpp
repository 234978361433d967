// Tests of the semantic line-break lint.
#include <gtest/gtest.h>

#include <string>

#include "orvel/lint.hpp"

namespace orvel::lint {
namespace {

constexpr std::string_view kMessage = "multiple sentences on one line (semantic line breaks)";

LintFinding finding(std::size_t start, std::size_t end) {
  return {std::string(kMessage), start, end, LintKind::SemanticLineBreak};
}

// Start offsets of the lines that gave a finding, each checked to end where its line ends.
std::vector<std::size_t> flagged_lines(std::string_view text) {
  std::vector<std::size_t> starts;
  for (const LintFinding& f : sembr_lints(text)) {
    EXPECT_EQ(f, finding(f.start, f.end));
    std::size_t end = text.find('\n', f.start);
    EXPECT_EQ(f.end, end == std::string_view::npos ? text.size() : end);
    starts.push_back(f.start);
  }
  return starts;
}

TEST(SembrLints, LineRules) {
  struct Case {
    std::string content;
    bool flagged;
  };
  const Case cases[] = {
      {"One sentence. Another one.", true},
      {"It ended.  Two spaces come before this capital.", true},
      {"It ended.\tThen", false},
      {"Stop.\" Then", true},
      {"(See above.) The next", true},
      {"Quoted.'\"]) Then", true},
      {"e.g. the rest", false},
      {"Mt. Fuji is tall.", true},
      {"U.S.A", false},
      {"It ended. \u00C9mile", false},
      {"Wait... What?", true},
      {"What?! Really", true},
      {"What?!", false},
      {"It ends here.", false},
      {"It ends here. ", false},
      {"It ends here.\" ", false},
      {"1. First item. Second sentence.", false},
      {"2024. The year", false},
      {"2024 was good. Then it ended.", true},
      {"1.5 is the ratio. The next", false},
      {"12) Item. More", false},
      {"2024", false},
      {"title: My Book. Part One", true},
      {"A.\u00A0B", false},
      {"- Item one. Item two.", false},
      {"* Item one. Item two.", false},
      {"+ Item one. Item two.", false},
      {"> Quote. More.", false},
      {"| Cell. More | Cell |", false},
      {"# Title. Subtitle", false},
      {"*Word*. Then more", false},
      {"    Code. Here", false},
      {"\tCode. Here", false},
      {"   Text. More", true},
      {"\u00A0\u3000 Text. More", true},
      {"\u00A0- Item. More", false},
      {"One. Two. Three.", true},
      {"", false},
      {" \t\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string text = "Intro line.\n" + c.content + "\nOutro line.\n";
    const std::vector<LintFinding> found = sembr_lints(text);
    if (c.flagged) {
      ASSERT_EQ(found.size(), 1u);  // one finding per line however many boundaries it holds
      EXPECT_EQ(found[0], finding(12, 12 + c.content.size()));
    } else {
      EXPECT_TRUE(found.empty());
    }
  }
}

TEST(SembrLints, FencesHideTheirLines) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::size_t> flagged;
  };
  const std::string p = "A. B\n";  // a flagged line of 5 bytes
  const Case cases[] = {
      {"backticks", p + "```md\n" + p + "```\n" + p, {0, 20}},
      {"tildes", p + "~~~\n" + p + "~~~\n" + p, {0, 18}},
      {"either marker closes", p + "```\n" + p + "~~~~ trailing\n" + p, {0, 28}},
      {"indented fence opens", p + "    ```\n" + p + "\t```\n" + p, {0, 23}},
      {"indented markers open and close", "   ~~~\n" + p + "  ```\n" + p, {18}},
      {"never closed", p + "```\n" + p + p, {0}},
      {"two markers are no fence", p + "``\n" + p, {0, 8}},
      {"marker not at the start", "A. B ```\n" + p, {0, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flagged_lines(c.text), c.flagged);
  }
}

TEST(SembrLints, LineEnds) {
  EXPECT_TRUE(sembr_lints("").empty());
  EXPECT_TRUE(sembr_lints("\n\n\n").empty());
  // The carriage return belongs to the content, so the span ends just past it.
  EXPECT_EQ(sembr_lints("One.\r\nTwo. Three.\r\n"), std::vector{finding(6, 18)});
  // A last line without a line feed is tested too.
  EXPECT_EQ(sembr_lints("One.\nTwo. Three."), std::vector{finding(5, 16)});
  EXPECT_EQ(sembr_lints("Two. Three."), std::vector{finding(0, 11)});
  EXPECT_EQ(flagged_lines("A. B\nno\nC! D\n\nE? F"), (std::vector<std::size_t>{0, 8, 14}));
}

}  // namespace
}  // namespace orvel::lint
