// YAML read into plain values, and the bounds that keep a hostile text cheap.
#include "orvel/yaml.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvel::yaml {
namespace {

TEST(Yaml, PlainValuesInTheOrderWritten) {
  const Result<Value> r = parse(
      "book:\n  chapters:\n    - index.qmd\n    - part: One\n      chapters: [a.qmd, b.qmd]\n"
      "bibliography: refs.bib\nlang: \"fr\"\nempty:\nn: 3\nkey: &k {x: 1}\nagain: *k\n");
  ASSERT_TRUE(r) << r.error().chain();
  const Value& v = r.value();
  ASSERT_TRUE(v.is_map());
  const Value* chapters = v.find("book")->find("chapters");
  ASSERT_TRUE(chapters && chapters->is_list());
  ASSERT_EQ(chapters->items.size(), 2u);
  EXPECT_EQ(chapters->items[0].text, "index.qmd");
  EXPECT_EQ(chapters->items[1].text_of("part"), "One");
  EXPECT_EQ(chapters->items[1].find("chapters")->items[1].text, "b.qmd");
  EXPECT_EQ(chapters->items[1].line, 4u);
  EXPECT_EQ(v.text_of("bibliography"), "refs.bib");
  EXPECT_EQ(v.text_of("lang"), "fr");
  EXPECT_EQ(v.find("empty")->kind, Value::Kind::Null);
  // Scalars are not typed: 3 stays the text "3".
  EXPECT_EQ(v.text_of("n"), "3");
  EXPECT_EQ(v.find("again")->text_of("x"), "1");
  EXPECT_EQ(v.find("missing"), nullptr);

  // Empty text and comments alone both give a Null root rather than an error.
  EXPECT_EQ(parse("").value().kind, Value::Kind::Null);
  EXPECT_EQ(parse("# only a comment\n").value().kind, Value::Kind::Null);
  // The first document only.
  EXPECT_EQ(parse("a: 1\n---\nb: 2\n").value().text_of("a"), "1");
}

TEST(Yaml, MalformedTextSaysWhereAndWhy) {
  // The flow sequence is never closed, so libyaml fails, and the message must carry "(line ".
  const Result<Value> r = parse("a: [1, 2\nb: 3\n");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("YAML: ")) << r.error().message();
  EXPECT_NE(r.error().message().find("(line "), std::string::npos);
  EXPECT_EQ(parse("a: *nowhere\n").error().message().substr(0, 30),
            "YAML: an alias names no anchor");
  // A byte that is not valid UTF-8 is refused by libyaml.
  EXPECT_FALSE(parse("a: \xFF\n"));
}

// An alias bomb, nesting 100,000 deep and a scalar past the size read (here 1 MB, so that the
// test does not spend its time making 100 MB of text): each refused quickly, with its reason.
TEST(Yaml, HostileTextsAreRefusedQuickly) {
  // Each level holds ten aliases of the one before: a counts 11 nodes, b 111, c 1111, so fully
  // expanded, j would run into billions. Copying stops inside d, once the total would pass 10000.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + char(c - 1);
    bomb += "]\n";
  }
  // The bracket that crosses the depth bound is at column 257, which is why the message's place
  // can be matched exactly.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  std::string block_deep;
  for (int i = 0; i < 100'000; ++i) block_deep += "- ";
  block_deep += "x\n";
  // 3 MB of x plus four bytes rounds to "3 MB" in the message.
  const std::string huge = "a: " + std::string(3u << 20, 'x') + "\n";
  const struct {
    const char* name;
    const std::string& text;
    const char* reason;
  } cases[] = {
      {"alias bomb", bomb, "YAML: aliases would copy more than 10000 values"},
      {"flow nesting", deep, "YAML: nesting deeper than 256 levels (line 1, column 257)"},
      {"block nesting", block_deep, "YAML: nesting deeper than 256 levels"},
      {"large scalar", huge, "YAML: the text is 3 MB, more than the 1 MB read"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // Only max_bytes is lowered; the depth and alias bounds keep their defaults of 256 and 10000,
    // as the expected messages show.
    const Result<Value> r = parse(c.text, Limits{.max_bytes = std::size_t{1} << 20});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().message().starts_with(c.reason)) << c.name << ": " << r.error().message();
    // Each refusal must come early, not after expanding or nesting the whole text.
    EXPECT_LT(took, std::chrono::milliseconds(500)) << c.name;
  }
}

TEST(Yaml, FrontMatter) {
  const struct {
    const char* text;
    std::optional<std::string_view> block;
  } cases[] = {
      {"---\ntitle: T\n---\nText\n", "title: T\n"},
      {"\xEF\xBB\xBF---\r\nlang: fr\r\n...\r\nText\n", "lang: fr\r\n"},
      {"---  \n---\n", ""},
      {"Text\n---\na: 1\n---\n", std::nullopt},
      {"---\nnever closed\n", std::nullopt},
      {"----\na: 1\n----\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(front_matter(c.text), c.block) << c.text;
}

}  // namespace
}  // namespace orvel::yaml
