// Manifest text: every string form and table spelling, and every way a value can be wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/error.hpp"
#include "orvel/project.hpp"

namespace orvel::project {
namespace {

Manifest with(Meta meta) {
  return Manifest{std::move(meta), {}};
}

Meta titled(std::string title) {
  Meta m;
  m.title = std::move(title);
  return m;
}

TEST(ParseManifest, ValidManifests) {
  Meta full;
  full.title = "Tides";
  full.author = "R. Vale";
  full.files = {"ch1.md", "ch2.md"};
  full.template_ = "book";
  full.bibliography = {"refs/library.bib"};
  full.output = "out/tides.pdf";
  full.word_target = 80000;

  Meta zero;
  zero.word_target = 0;
  Meta largest;
  largest.word_target = 9223372036854775807ULL;
  Meta hex;
  hex.word_target = 255;
  Meta two;
  two.bibliography = {"refs.bib", "more.json"};
  two.bibliography_listed = true;
  Meta none_listed;
  none_listed.bibliography_listed = true;
  Meta french;
  french.lang = "fr";

  struct Case {
    std::string_view name;
    std::string_view text;
    Manifest expected;
  };
  const Case cases[] = {
      {"empty file", "", Manifest{}},
      {"comments and blank lines only", "# nothing here\n\n", Manifest{}},
      {"other keys and tables only", "name = 3\n[build]\nflags = [1, 2]\n[[targets]]\nx = 1\n",
       Manifest{}},
      {"empty project table", "[project]\n", Manifest{}},
      {"every key, any order",
       "[project]\nword_target = 80000\noutput = \"out/tides.pdf\"\nbibliography = "
       "\"refs/library.bib\"\ntemplate = \"book\"\nfiles = [\"ch1.md\", \"ch2.md\"]\n"
       "author = \"R. Vale\"\ntitle = \"Tides\"\n",
       with(full)},
      {"unknown keys of any type are ignored",
       "[project]\ntitle = \"T\"\nsubtitle = 3\nextra = { a = [1, 2.5] }\n[project.more]\nx = "
       "true\n",
       with(titled("T"))},
      {"keys are case sensitive", "[project]\nTitle = 5\ntitle = \"T\"\n", with(titled("T"))},
      {"literal string", "[project]\ntitle = 'C:\\no\\escapes'\n", with(titled("C:\\no\\escapes"))},
      {"escapes in a basic string", "[project]\ntitle = \"a\\tb \\u00e9\"\n",
       with(titled("a\tb \xC3\xA9"))},
      {"multi-line basic string", "[project]\ntitle = \"\"\"\nOne\\\n   Two\n\"\"\"\n",
       with(titled("OneTwo\n"))},
      {"multi-line literal string", "[project]\ntitle = '''\nraw \\n\nline'''\n",
       with(titled("raw \\n\nline"))},
      {"non-ASCII text", "[project]\ntitle = \"Gr\xC3\xBC\xC3\x9F\xE2\x80\x94\xF0\x9F\x8C\x8A\"\n",
       with(titled("Gr\xC3\xBC\xC3\x9F\xE2\x80\x94\xF0\x9F\x8C\x8A"))},
      {"dotted keys", "project.title = \"T\"\n", with(titled("T"))},
      {"inline table", "project = { title = \"T\" }\n", with(titled("T"))},
      {"quoted key names", "[\"project\"]\n'title' = \"T\"\n", with(titled("T"))},
      {"empty files array", "[project]\nfiles = []\n", Manifest{}},
      {"word_target zero", "[project]\nword_target = 0\n", with(zero)},
      {"word_target largest integer", "[project]\nword_target = 9223372036854775807\n",
       with(largest)},
      {"word_target hexadecimal", "[project]\nword_target = 0xff\n", with(hex)},
      {"bibliography a list of strings",
       "[project]\nbibliography = [\"refs.bib\", \"more.json\"]\n", with(two)},
      {"bibliography an empty list", "[project]\nbibliography = []\n", with(none_listed)},
      {"lang", "[project]\nlang = \"fr\"\n", with(french)},
      {"leading byte order mark", "\xEF\xBB\xBFproject.title = \"T\"\n", with(titled("T"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Manifest> got = parse_manifest(c.text);
    ASSERT_TRUE(got.ok()) << got.error().chain();
    EXPECT_EQ(got.value(), c.expected);
  }
}

TEST(ParseManifest, InvalidManifests) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view message_has;  // the key or reader complaint the message must mention
  };
  const Case cases[] = {
      {"title a number", "[project]\ntitle = 5\n", "project.title"},
      {"author a boolean", "[project]\nauthor = true\n", "project.author"},
      {"template a table", "[project]\ntemplate = { name = \"x\" }\n", "project.template"},
      {"bibliography a number", "[project]\nbibliography = 3\n", "project.bibliography"},
      {"bibliography holding a number", "[project]\nbibliography = [\"a.bib\", 2]\n",
       "project.bibliography[1]"},
      {"bibliography a table", "[project]\nbibliography = { a = \"a.bib\" }\n",
       "project.bibliography"},
      {"lang a list", "[project]\nlang = [\"fr\"]\n", "project.lang"},
      {"output a date", "[project]\noutput = 2024-01-01\n", "project.output"},
      {"title a dotted table", "[project]\ntitle.main = \"T\"\n", "project.title"},
      {"files a single string", "[project]\nfiles = \"ch1.md\"\n", "project.files"},
      {"files holding a number", "[project]\nfiles = [\"ch1.md\", 2]\n", "project.files[1]"},
      {"files an array of tables", "[[project.files]]\nname = \"ch1.md\"\n", "project.files"},
      {"word_target negative", "[project]\nword_target = -1\n", "project.word_target"},
      {"word_target fractional", "[project]\nword_target = 1.5\n", "project.word_target"},
      {"word_target whole float", "[project]\nword_target = 3.0\n", "project.word_target"},
      {"word_target quoted", "[project]\nword_target = \"3\"\n", "project.word_target"},
      {"word_target too large", "[project]\nword_target = 9223372036854775808\n", "64 bits"},
      {"project a string", "project = \"Tides\"\n", "project"},
      {"project a number", "project = 1\n", "project"},
      {"project an array of values", "project = [\"T\", \"A\", [], \"t\", \"b\", \"o\", 1]\n",
       "project"},
      {"project an array of tables", "[[project]]\ntitle = \"T\"\n", "project"},
      {"duplicate key", "[project]\ntitle = \"A\"\ntitle = \"B\"\n", "title"},
      {"duplicate table", "[project]\n[project]\n", "project"},
      {"syntax error", "[project\ntitle = \"T\"\n", "line 1"},
      {"unterminated string", "[project]\ntitle = \"T\n", "line 2"},
      {"invalid UTF-8", "[project]\ntitle = \"\xC3\x28\"\n", "utf-8"},
      {"NUL in a string", std::string_view("title = \"a\0b\"\n", 14), "control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Manifest> got = parse_manifest(c.text);
    ASSERT_FALSE(got.ok()) << "parsed a manifest from an invalid text";
    EXPECT_NE(got.error().message().find(c.message_has), std::string::npos)
        << got.error().message();
  }
}

TEST(ParseManifest, AValueOfTheWrongKindIsNamedWithItsPlace) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"[project]\ntitle = \"T\"\nword_target = \"80000\"\n",
       "project.word_target: expected a non-negative integer, found a string (line 3, column 15)"},
      {"[project]\nfiles = [\n  \"ch1.md\",\n  2,\n]\n",
       "project.files[1]: expected a string, found an integer (line 4, column 3)"},
      // Columns count characters: the e-acute before the value is one.
      {"# a\nproject = { author = \"\u00E9\", title = 5 }\n",
       "project.title: expected a string, found an integer (line 2, column 35)"},
      {"\n\nproject = \"Tides\"\n",
       "project: expected a table, found a string (line 3, column 11)"},
      // Out of range rather than of the wrong kind: the value is named instead.
      {"[project]\nword_target = -1\n",
       "project.word_target: expected a non-negative integer, found -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Manifest> got = parse_manifest(c.text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

}  // namespace
}  // namespace orvel::project
