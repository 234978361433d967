// CSL-JSON reader: accepted items, member rules and strict JSON.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orvel/cite.hpp"

namespace orvel::cite {
namespace {

struct Case {
  std::string text;
  std::vector<BibEntry> entries;
};

// Each case is checked against both readers, and the expected keys are taken from the expected
// entries, so the keys-only reader must give the same keys in the same order, repeats included.
void expect_entries(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << c.text);
    EXPECT_EQ(parse_csl_json(c.text), c.entries);
    std::vector<std::string> keys;
    for (const BibEntry& e : c.entries) keys.push_back(e.key);
    EXPECT_EQ(parse_csl_json_keys(c.text), keys);
  }
}

// An item whose deepest array sits `depth` levels down, the top-level array being level 1.
std::string nested(std::size_t depth) {
  // The top-level array is level 1, the item object level 2, and the depth-2 opening brackets fill
  // levels 3 to depth. For example, nested(4) gives [{"id": "deep", "x": [[]]}], whose deepest
  // array is at level 4. depth must be at least 2, or depth - 2 wraps around.
  return "[{\"id\": \"deep\", \"x\": " + std::string(depth - 2, '[') + std::string(depth - 2, ']') +
         "}]";
}

// Only object items with a string "id" are kept. Non-object elements, items without an id and
// items nested inside other values are skipped. A missing or non-string title falls back to the
// key, an empty id is still kept, and member names must match in case.
TEST(ParseCslJson, ItemsAndMembers) {
  expect_entries({
      {R"([{"id": "oak99", "title": "A Study"}, {"id": "elm01"}])",
       {{"oak99", "A Study"}, {"elm01", "elm01"}}},
      {R"([{"id": 42, "title": "X"}, {"title": "Y"}, "z", null, [{"id": "in"}], {"id": "ok"}])",
       {{"ok", "ok"}}},
      {R"([{"id": "a", "title": 7}, {"id": "", "title": "T"}, {"id": "b", "title": null}])",
       {{"a", "a"}, {"", "T"}, {"b", "b"}}},
      {R"([{"ID": "a"}, {"Id": "b", "Title": "c"}, {"id": "d", "Title": "e"}])", {{"d", "d"}}},
      // The last of repeated members counts, whatever its type.
      {R"([{"id": "a", "id": "b"}, {"id": "c", "title": "T", "title": 1}, {"id": "d", "id": 5}])",
       {{"b", "b"}, {"c", "c"}}},
      {R"([{"author": [{"id": "nested"}], "id": "x", "issued": {"date-parts": [[2020]]}}])",
       {{"x", "x"}}},
  });
}

TEST(ParseCslJson, StringsAreDecodedAndKeptExactly) {
  expect_entries({
      {R"([{"id": "a", "title": "Line one\nline two"}])", {{"a", "Line one\nline two"}}},
      {R"([{"id": "a", "title": "  {Braced}   runs  "}])", {{"a", "  {Braced}   runs  "}}},
      {R"([{"\u0069d": "\u00e9\ud83d\ude00\"\\\/", "title": "\t\u0000x"}])",
       {{"é😀\"\\/", std::string("\t\0x", 3)}}},
      {"[{\"id\": \"caf\xC3\xA9\x7F\"}]", {{"caf\xC3\xA9\x7F", "caf\xC3\xA9\x7F"}}},
  });
}

// An object, a string, a number or an empty text gives no entries. Space, tab, CR and LF around
// the array are accepted.
TEST(ParseCslJson, TopLevelMustBeOneArray) {
  expect_entries({
      {R"({"id": "oak99"})", {}},
      {"[]", {}},
      {"", {}},
      {" \t\r\n", {}},
      {"\"oak\"", {}},
      {"42", {}},
      {" \t\r\n[{\"id\": \"a\"}]\n\r\t ", {{"a", "a"}}},
  });
}

// One fault anywhere discards the whole document, including the well-formed item before it. The
// cases cover comments, a byte order mark, trailing text, \v and \f, which are not JSON white
// space, bad escapes, raw control or invalid UTF-8 bytes, bad numbers and literals, and nesting at
// 128 levels and far beyond.
TEST(ParseCslJson, MalformedDocumentsGiveNothing) {
  const std::string good = R"({"id": "a"})";
  for (const std::string& text : std::vector<std::string>{
           "[" + good + ",]",
           "[" + good + ",,]",
           "[" + good + "] // note",
           "/* note */ [" + good + "]",
           "\xEF\xBB\xBF[" + good + "]",
           "[" + good + "] []",
           "[" + good + "] x",
           "[" + good + "]\v",
           "\f[" + good + "]",
           "[" + good,
           "[{'id': 'a'}]",
           "[{id: \"a\"}]",
           R"([{"id": "a", }])",
           R"([{"id" "a"}])",
           // A lone surrogate escape has no UTF-8 form.
           R"([{"id": "a"}, {"id": "\ud800"}])",
           R"([{"id": "a"}, {"id": "\udc00x"}])",
           R"([{"id": "a"}, {"id": "\ud800\u0041"}])",
           R"([{"id": "\x"}])",
           R"([{"id": "\u12"}])",
           "[{\"id\": \"a\tb\"}]",
           "[{\"id\": \"a\nb\"}]",
           std::string("[{\"id\": \"a\0\"}]", 14),
           "[{\"id\": \"\xFF\"}]",
           "[{\"id\": \"\xC3\"}]",
           R"([{"id": "a", "n": 01}])",
           R"([{"id": "a", "n": 1.}])",
           R"([{"id": "a", "n": -}])",
           R"([{"id": "a", "n": .5}])",
           R"([{"id": "a", "n": +1}])",
           R"([{"id": "a", "n": NaN}])",
           R"([{"id": "a", "n": tru}])",
           R"([{"id": "a", "n": True}])",
           nested(128),
           std::string(100000, '['),
       }) {
    SCOPED_TRACE(testing::Message() << "text: " << text.substr(0, 80));
    EXPECT_TRUE(parse_csl_json(text).empty());
    EXPECT_TRUE(parse_csl_json_keys(text).empty());
    // Every rejected text must also give a fault, and its line is 1-based, so it must be above 0.
    const std::optional<JsonFault> fault = find_csl_json_fault(text);
    ASSERT_TRUE(fault.has_value());
    EXPECT_GT(fault->line, 0u) << fault->problem;
  }
}

// The fault names the line, the 1-based column and a message. In "[{\"id\": \"a\"}" the text is 12
// characters long, so the end-of-input fault is reported at column 13, one past the end.
TEST(ParseCslJson, AFaultIsPlacedWhereTheReaderStops) {
  struct Case {
    std::string text;
    std::optional<JsonFault> fault;
  };
  // In the last case, the 6 characters of "[\"]\", " and the 21 before nested's brackets put its
  // 126 brackets at columns 28 to 153. The 125th bracket, at column 152, opens level 128 (outer
  // array 1, nested's array 2, object 3). The "]" inside a string must not close anything.
  const Case cases[] = {
      {R"([{"id": "a"}])", std::nullopt},
      {R"({"id": "a"})", std::nullopt},  // well-formed, only not an array
      {"", JsonFault{1, 1,
                     "syntax error while parsing value - unexpected end of input; expected '[', "
                     "'{', or a literal"}},
      {"[\n  {\"id\": \"a\"},\n]\n",
       JsonFault{3, 1,
                 "syntax error while parsing value - unexpected ']'; expected '[', '{', or a "
                 "literal"}},
      // The column counts characters (the e-acute is one); an invalid literal is found at the
      // character after it.
      {"[{\"id\": \"\u00E9\", \"n\": tru}]",
       JsonFault{1, 22, "syntax error while parsing value - invalid literal"}},
      {"[{\"id\": \"a\"}", JsonFault{1, 13,
                                     "syntax error while parsing array - unexpected end of "
                                     "input; expected ']'"}},
      {"\xEF\xBB\xBF[]", JsonFault{1, 1, "a byte order mark is not JSON"}},
      {"[\"]\", " + nested(128) + "]",
       JsonFault{1, 152, "arrays and objects nested deeper than 127 levels"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(find_csl_json_fault(c.text), c.fault);
  }
}

// Exactly 127 levels is still read, and every legal number form passes, including -0 and 1e-400,
// which underflows.
TEST(ParseCslJson, NestingBelowTheLimitIsRead) {
  EXPECT_EQ(parse_csl_json(nested(127)), (std::vector<BibEntry>{{"deep", "deep"}}));
  EXPECT_EQ(parse_csl_json_keys(nested(127)), std::vector<std::string>{"deep"});
  EXPECT_EQ(
      parse_csl_json(R"([{"id": "n", "a": [0, -0, 1.5e-3, -2E+10, 1e-400, true, false, null]}])"),
      (std::vector<BibEntry>{{"n", "n"}}));
}

}  // namespace
}  // namespace orvel::cite
