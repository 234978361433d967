// Adding an allowed character to a manifest's text.
#include "orvel/manifest_edit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvel::project {
namespace {

std::optional<std::string> edited(std::string_view manifest, char32_t character) {
  const std::optional<ManifestInsertion> edit = allow_character(manifest, character);
  if (!edit) return std::nullopt;
  std::string out(manifest);
  out.insert(edit->at, edit->text);
  return out;
}

TEST(AllowCharacter, WhereTheEntryGoes) {
  struct Case {
    std::string_view manifest;
    std::optional<std::string> edited;
  };
  const Case cases[] = {
      {"", "[check]\nallow = [\"\u00E9\"]\n"},
      {"[project]\ntitle = \"x\"", "[project]\ntitle = \"x\"\n\n[check]\nallow = [\"\u00E9\"]\n"},
      {"[project]\n", "[project]\n\n[check]\nallow = [\"\u00E9\"]\n"},
      {"[ check ] # mine\ndisable = []\n",
       "[ check ] # mine\nallow = [\"\u00E9\"]\ndisable = []\n"},
      {"[check]", "[check]\nallow = [\"\u00E9\"]\n"},
      {"[check]\nallow = []\n", "[check]\nallow = [\"\u00E9\"]\n"},
      {"[check]\nallow = [\"\u201E\", # low, high\n  \"]\"]\n[other]\n",
       "[check]\nallow = [\"\u201E\", # low, high\n  \"]\", \"\u00E9\"]\n[other]\n"},
      {"[check]\nallow = ['\u00A0' # nbsp, really\n, ]\n",
       "[check]\nallow = ['\u00A0' # nbsp, really\n, \"\u00E9\" ]\n"},
      {"[check]\nallow = [\"a\",]\n", "[check]\nallow = [\"a\", \"\u00E9\"]\n"},
      // Nowhere to write the key, or nothing the entry can join.
      {"[check]\nallow = \"a\"\n", std::nullopt},
      {"[check]\nallow = [1]\n", std::nullopt},
      {"check = { disable = [] }\n", std::nullopt},
      {"[check.more]\nx = 1\n", std::nullopt},
      {"check.disable = []\n", std::nullopt},
      {"[check\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    EXPECT_EQ(edited(c.manifest, U'\u00E9'), c.edited);
  }
}

TEST(AllowCharacter, InvisibleAndSpecialCharactersAreEscaped) {
  EXPECT_EQ(edited("", U'\u00A0'), "[check]\nallow = [\"\\u00A0\"]\n");
  EXPECT_EQ(edited("", U'\u200B'), "[check]\nallow = [\"\\u200B\"]\n");
  EXPECT_EQ(edited("", U'"'), "[check]\nallow = [\"\\\"\"]\n");
  EXPECT_EQ(edited("", U'\U0001F600'), "[check]\nallow = [\"\U0001F600\"]\n");
}

}  // namespace
}  // namespace orvel::project
