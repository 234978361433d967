// Tests of the conventions of a chapter: where its language comes from.
#include "orvel/analysis/conventions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvel::analysis {
namespace {

// `lang` is taken only from the top level of a front matter block. The block must open the text,
// optionally after a byte order mark, and be closed by "---" or "...". Quotes, trailing spaces,
// CRLF line ends and "#" comments are stripped from the value, and an empty value gives nothing.
TEST(ChapterConventions, FrontMatterLang) {
  struct Case {
    std::string text;
    std::optional<std::string> lang;
  };
  const Case cases[] = {
      {"---\ntitle: X\nlang: fr\n---\nText\n", "fr"},
      {"\xEF\xBB\xBF---\nlang: \"de-CH\"  \n...\n", "de-CH"},
      {"---\r\nlang: 'pt-BR' # Brazil\r\n---\r\n", "pt-BR"},
      {"---\nlang: de # comment\n---\n", "de"},
      {"---\nmeta:\n  lang: fr\n---\n", std::nullopt},  // not at the top level
      {"---\nlang: fr\n", std::nullopt},                // never closed
      {"Text\n---\nlang: fr\n---\n", std::nullopt},     // not at the start
      {"---\nlang:\n---\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(front_matter_lang(c.text), c.lang);
  }
}

// The chapter's front matter wins over the project's language, and "en" is used when conventions
// are on without any language. "fr-CA" yields the tag "fr". A language missing from the table
// still turns conventions on, with an empty tag.
TEST(ChapterConventions, WhatTurnsThemOnAndWhichLanguage) {
  struct Case {
    std::string name;
    std::string text;
    ProjectConventions project;
    std::optional<std::string> language;  // nothing: the plain scan
  };
  const Case cases[] = {
      {"nothing declared", "---\ntitle: X\n---\nText\n", {}, std::nullopt},
      {"front matter", "---\nlang: fr-CA\n---\n", {}, "fr"},
      {"project language", "Text\n", {false, "de"}, "de"},
      {"the chapter's wins", "---\nlang: it\n---\n", {true, "de"}, "it"},
      {"declared without a language", "Text\n", {true, std::nullopt}, "en"},
      {"a language the table lacks", "Text\n", {false, "ja"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lint::Conventions conventions = chapter_conventions(c.text, c.project);
    ASSERT_EQ(conventions.active(), c.language.has_value());
    if (c.language) {
      EXPECT_EQ(conventions.language->tag, *c.language);
    }
  }
}

}  // namespace
}  // namespace orvel::analysis
