// Tests for the Markdown model: heading levels, titles and offsets, grammar checks, hostile input.
#include "orvel/md.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "md_internal.hpp"

namespace orvel::md {

void PrintTo(const OutlineEntry& e, std::ostream* os) {
  *os << "{" << int(e.level) << ", \"" << e.title << "\", " << e.start << "}";
}

namespace {

using Entries = std::vector<OutlineEntry>;
using ::testing::HasSubstr;

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(Outline, LevelsTitlesAndOffsets) {
  struct Case {
    std::string_view name;
    std::string_view text;
    Entries want;
  };
  const Case cases[] = {
      {"empty text", "", {}},
      {"closing hashes", "# Title ##\n", {{1, "Title", 0}}},
      {"spaces inside both runs", "###   Spaced   ###\n", {{3, "Spaced", 0}}},
      {"hash glued to a word", "# Top#\n", {{1, "Top", 0}}},
      {"lone marker", "#\n", {{1, "", 0}}},
      {"marker and closing run only", "## ##\n", {{2, "", 0}}},
      {"level six, no final newline", "###### Six", {{6, "Six", 0}}},
      {"setext with =", "Title\n===\n", {{1, "Title", 0}}},
      {"setext with -", "Title\n---\n", {{2, "Title", 0}}},
      {"two-line setext keeps the first line",
       "First line\nsecond line\n===\n",
       {{1, "First line", 0}}},
      {"inside a block quote", "Intro\n\n> ## Quoted\n", {{2, "Quoted", 9}}},
      {"attribute block kept", "# Intro {#sec:intro}\n", {{1, "Intro {#sec:intro}", 0}}},
      {"CR LF line ends", "# One #\r\n\r\nTwo\r\n---\r\n", {{1, "One", 0}, {2, "Two", 11}}},
      {"hashtag paragraph", "#hashtag paragraph\n", {}},
      {"Unicode White_Space trimmed", "# \u00A0Title\u2003 #\n", {{1, "Title", 0}}},
      {"invalid UTF-8 empties one title", "# Bad \xFF\n\n# Good\n", {{1, "", 0}, {1, "Good", 9}}},
      {"document order across containers",
       "# A\n\n- item\n\n  ## In list\n\n> ### Quoted\n\nB\n=\n",
       {{1, "A", 0}, {2, "In list", 15}, {3, "Quoted", 29}, {1, "B", 41}}},
  };
  Md md;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(md.outline(c.text), c.want);
  }
}

TEST(Outline, OneModelServesManyDocumentsAndMoves) {
  Md first;
  EXPECT_EQ(first.outline("# A\n"), (Entries{{1, "A", 0}}));
  EXPECT_EQ(first.outline("Para\n\n## B\n"), (Entries{{2, "B", 6}}));
  Md second(std::move(first));
  EXPECT_EQ(second.outline("# C\n"), (Entries{{1, "C", 0}}));
  first = Md();
  EXPECT_EQ(first.outline("# D\n"), (Entries{{1, "D", 0}}));
}

TEST(Outline, DeepNestingWithinTheGrammarsReachIsWalked) {
  const std::string quoted = repeat(">", 200) + " # Deep\n";
  EXPECT_EQ(Md().outline(quoted), (Entries{{1, "Deep", 201}}));

  std::string listed = "# Top\n\n";
  for (std::size_t depth = 0; depth < 100; ++depth) listed += repeat("  ", depth) + "- item\n";
  const std::size_t heading = listed.size() + 200;
  listed += repeat("  ", 100) + "## Bottom\n";
  EXPECT_EQ(Md().outline(listed), (Entries{{1, "Top", 0}, {2, "Bottom", heading}}));
}

// Nesting the grammar cannot hold gives no outline instead of corrupting the parser.
TEST(Outline, HostileNestingGivesAnEmptyOutline) {
  std::string indented = "# Top\n";
  for (std::size_t depth = 0; depth < 2000; ++depth) indented += repeat("  ", depth) + "- x\n";
  const std::string cases[] = {
      repeat(">", 100000) + " # Deep\n",
      "# Top\n" + repeat("- ", 50000) + "# Deep\n",
      "# Top\r" + repeat("> ", 300) + "# Deep\r",
      indented,
  };
  Md md;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(md.outline(text), Entries{});
  }
}

TEST(Outline, TextBeyondThirtyTwoBitOffsetsGivesAnEmptyOutline) {
  const std::size_t size = (std::size_t{1} << 32) + 16;
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
  // Only the first page is touched: if the length wrapped to 16 this would be a heading.
  char* text = static_cast<char*>(map);
  const std::string_view head = "# Title\n";
  head.copy(text, head.size());
  EXPECT_EQ(Md().outline(std::string_view(text, size)), Entries{});
  munmap(map, size);
}

using internal::check_abi_version;

TEST(CheckAbiVersion, AcceptsTheRuntimesRangeAndNamesWhatItRefuses) {
  EXPECT_NO_THROW(check_abi_version("load markdown block grammar", 13));
  EXPECT_NO_THROW(check_abi_version("load markdown block grammar", 14));
  for (const std::uint32_t version : {0u, 12u, 9999u}) {
    for (const std::string_view what :
         {"load markdown block grammar", "load markdown inline grammar"}) {
      SCOPED_TRACE(version);
      try {
        check_abi_version(what, version);
        ADD_FAILURE() << "version accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(std::string(what)));
        EXPECT_THAT(e.what(), HasSubstr(" " + std::to_string(version) + " "));
      }
    }
  }
}

}  // namespace
}  // namespace orvel::md
