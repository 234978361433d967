// Randomised and pathological inputs for every reader: no crash, invariants hold, the keys-only
// readers agree with the full ones, and each call stays linear (a quadratic walk over these
// sizes would not finish within the time bound).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orvel/bib_details.hpp"
#include "orvel/cite.hpp"
#include "orvel/utf8.hpp"

namespace orvel::cite {
namespace {

// The bytes a citation key may hold. Every key found in random text must consist of these alone.
bool is_key_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
}

// Each citation starts at an "@" followed directly by its key, so end is start plus 1 plus the key
// length. Citations must not overlap.
void check_citations(std::string_view text) {
  std::size_t previous_end = 0;
  for (const CitationRef& r : citations(text)) {
    ASSERT_FALSE(r.key.empty());
    ASSERT_EQ(r.end, r.start + 1 + r.key.size());
    ASSERT_LE(r.end, text.size());
    ASSERT_GE(r.start, previous_end);
    ASSERT_EQ(text[r.start], '@');
    ASSERT_EQ(text.substr(r.start + 1, r.key.size()), r.key);
    for (const char c : r.key) ASSERT_TRUE(is_key_byte(c));
    previous_end = r.end;
  }
}

// Every label must be a cross-reference name that appears after "{#" somewhere in the text.
void check_labels(std::string_view text) {
  for (const std::string& label : labels(text)) {
    ASSERT_TRUE(is_xref(label));
    ASSERT_NE(text.find("{#" + label), std::string_view::npos);
  }
}

std::vector<std::string> keys_of(const std::vector<BibEntry>& entries) {
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const BibEntry& e : entries) keys.push_back(e.key);
  return keys;
}

// The details readers find the same entries; what they show is valid UTF-8 and cut short.
template <class Entry>
void check_details(const std::vector<Entry>& entries, const std::vector<BibDetails>& details) {
  ASSERT_EQ(details.size(), entries.size());
  for (std::size_t i = 0; i < details.size(); ++i) {
    const BibDetails& d = details[i];
    ASSERT_EQ(d.key, entries[i].key);
    // At most three authors are listed, and never more than the count given. Each shown field must
    // be valid UTF-8 and within three bytes of kMaxDetailBytes.
    ASSERT_LE(d.authors.size(), std::min<std::size_t>(3, d.author_count));
    for (const std::string* s : {&d.title, &d.year, &d.container}) {
      ASSERT_TRUE(utf8::valid(*s)) << *s;
      ASSERT_LE(s->size(), kMaxDetailBytes + 3);
    }
    // The start position must not come after the end, comparing lines first and then characters.
    ASSERT_TRUE(d.start.line < d.end.line ||
                (d.start.line == d.end.line && d.start.character <= d.end.character));
  }
}

// Keys must be non-empty, contain no white space, "," or "}", and appear in the text. A title that
// differs from its key must have no braces, no line breaks and no doubled spaces.
void check_bib(std::string_view text) {
  const std::vector<BibEntry> entries = parse_bib(text);
  ASSERT_EQ(parse_bib_keys(text), keys_of(entries));
  check_details(entries, parse_bib_details(text));
  for (const BibEntry& e : entries) {
    ASSERT_FALSE(e.key.empty());
    ASSERT_EQ(e.key.find_first_of("\t\n\f\r ,}"), std::string::npos);
    ASSERT_NE(text.find(e.key), std::string_view::npos);
    if (e.title != e.key) {
      ASSERT_EQ(e.title.find_first_of("{}\n"), std::string::npos) << e.title;
      ASSERT_EQ(e.title.find("  "), std::string::npos) << e.title;
    }
  }
}

// Even with escapes decoded, the JSON keys and titles must be valid UTF-8.
void check_csl(std::string_view text) {
  const std::vector<BibEntry> entries = parse_csl_json(text);
  ASSERT_EQ(parse_csl_json_keys(text), keys_of(entries));
  check_details(entries, parse_csl_json_details(text));
  for (const BibEntry& e : entries) ASSERT_TRUE(utf8::valid(e.key) && utf8::valid(e.title));
}

void check_all(std::string_view text) {
  SCOPED_TRACE(testing::Message() << "text: " << text.substr(0, 120));
  check_citations(text);
  check_labels(text);
  check_bib(text);
  check_csl(text);
}

// Pieces that exercise the readers' syntax, including multi-byte and White_Space characters.
const std::vector<std::string_view> kPieces = {
    "@",    "@",     "{",      "}",      "{#",        "#",    "`",           "```",     "~~~",
    "\n",   "\t",    " ",      ".",      ":",         "-",    "_",           "+",       "/",
    ",",    "=",     "\"",     "[",      "]",         "\\",   "\\u",         "d800",    "sec:",
    "eq:",  "fig:a", "title",  "Title",  "booktitle", "misc", "string",      "comment", "oak",
    "1984", "é",     "\u00A0", "\u3000", "\u2028",    "😀",    "\r",          "\v",      "> ",
    "id",   "null",  "0",      "%",      "(",         ")",    "\xEF\xBB\xBF"};

// Every piece is valid UTF-8, so any concatenation is too, which the caller asserts.
std::string random_text(std::mt19937_64& rng, std::size_t pieces) {
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  for (std::size_t i = 0; i < pieces; ++i) out += kPieces[pick(rng)];
  return out;
}

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::string out(n, '\0');
  // Only the low byte of each draw is kept, giving uniform values in 0 to 255.
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// Structurally plausible JSON with random breakage, so the parser gets past the first byte.
std::string random_json(std::mt19937_64& rng) {
  static const std::vector<std::string_view> kJson = {
      "[",           "]",      "{",           "}",         ",",
      ":",           "\"id\"", "\"title\"",   "\"x\"",     "\"\\ud83d\\ude00\"",
      "\"\\u00e9\"", "1",      "-0.5e3",      "true",      "null",
      " ",           "\n",     "\"\\ud800\"", "\"a\\\"b\""};
  std::string out = "[";
  std::uniform_int_distribution<std::size_t> pick(0, kJson.size() - 1);
  const std::size_t n = rng() % 64;
  for (std::size_t i = 0; i < n; ++i) out += kJson[pick(rng)];
  return out;
}

TEST(CiteRobustness, RandomValidUtf8) {
  std::mt19937_64 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(rng, rng() % 200);
    ASSERT_TRUE(utf8::valid(text));
    check_all(text);
    if (HasFatalFailure()) return;
  }
}

TEST(CiteRobustness, RandomJsonLikeText) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 3000; ++round) {
    check_csl(random_json(rng));
    if (HasFatalFailure()) return;
  }
}

// A well-formed JSON array of random items: repeated, missing, empty and non-string ids and
// titles, other members, and elements that are not objects.
std::string random_csl_json(std::mt19937_64& rng) {
  static const std::vector<std::string_view> kValues = {
      "\"oak\"", "\"elm\"", "\"\"", "\"\\u00e9\\n\"", "7", "null", "[\"x\"]", "{\"id\": \"in\"}"};
  static const std::vector<std::string_view> kNames = {"id", "title", "ID", "note"};
  std::string out = "[";
  const std::size_t items = rng() % 12;
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0) out += ", ";
    // About one element in eight is a bare value instead of an object. Objects get 0 to 4 members,
    // whose names may repeat.
    if (rng() % 8 == 0) {
      out += kValues[rng() % kValues.size()];
      continue;
    }
    out += '{';
    const std::size_t members = rng() % 5;
    for (std::size_t m = 0; m < members; ++m) {
      if (m > 0) out += ',';
      out += '"';
      out += kNames[rng() % kNames.size()];
      out += "\": ";
      out += kValues[rng() % kValues.size()];
    }
    out += '}';
  }
  return out + "]";
}

// The keys-only readers give the full readers' keys, in order and with repeats. Most of these
// texts hold entries, so the comparison is not between empty lists.
TEST(CiteRobustness, KeysOnlyReadersAgreeWithFullReaders) {
  std::mt19937_64 rng(4242);
  std::size_t bib_with_keys = 0, json_with_keys = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string bib = random_text(rng, rng() % 200);
    const std::vector<std::string> bib_keys = parse_bib_keys(bib);
    ASSERT_EQ(bib_keys, keys_of(parse_bib(bib))) << bib;
    bib_with_keys += !bib_keys.empty();

    const std::string json = random_csl_json(rng);
    const std::vector<std::string> json_keys = parse_csl_json_keys(json);
    ASSERT_EQ(json_keys, keys_of(parse_csl_json(json))) << json;
    json_with_keys += !json_keys.empty();
  }
  // These lower bounds make sure most comparisons involve real keys, not two empty lists.
  EXPECT_GT(bib_with_keys, 300u);
  EXPECT_GT(json_with_keys, 1500u);
}

// The readers expect valid UTF-8, but arbitrary bytes must still not crash them.
TEST(CiteRobustness, ArbitraryBytes) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 1000; ++round) {
    const std::string text = random_bytes(rng, rng() % 300);
    (void)citations(text);
    (void)labels(text);
    ASSERT_EQ(parse_bib_keys(text), keys_of(parse_bib(text)));
    ASSERT_EQ(parse_csl_json_keys(text), keys_of(parse_csl_json(text)));
  }
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each text is 200000 repeats, or a single run of up to 1000000 bytes, chosen to hit unclosed
// braces, long keys, deep nesting, long author lists and repeated separators.
TEST(CiteRobustness, PathologicalInputsStayLinear) {
  constexpr std::size_t kN = 200000;
  const std::vector<std::string> texts = {
      repeat("@a{", kN),
      repeat("@", kN),
      repeat("{", kN),
      repeat("{#", kN),
      repeat("{#sec:", kN),
      repeat("`", kN),
      repeat("```\n", kN),
      repeat("@a.", kN),
      repeat("@misc ", kN),
      "@" + std::string(kN * 4, 'a'),
      "@misc{" + std::string(kN * 4, 'k') + ", title = {" + std::string(kN, 't') + "}}",
      "@misc{k, " + repeat("title ", kN) + "}",
      "@misc{k, " + repeat("title\u00A0\u00A0", kN) + "}",
      "@misc{k, title = {" + repeat("{", kN) + "}}",
      "@misc{k, title = \"" + repeat("a \u3000", kN) + "\"}",
      std::string(kN, '['),
      repeat("[{", kN),
      "[{\"id\": \"" + std::string(kN * 4, 'k') + "\"}]",
      repeat("{\"id\": ", kN),
      "@misc{k, author = {" + repeat("A. Name and ", kN) + "others}}",
      "@misc{k, title = {" + repeat("\\'{e}\\emph{x} ", kN) + "}, journal = " + repeat("a # ", kN) +
          "}",
      "@misc{k, author = {" + repeat("{", kN) + "}, title = \"" + repeat("{\"", kN) + "\"}",
      "[{\"id\": \"k\", \"author\": [" + repeat("{\"family\": \"F\"},", kN) + "{}]}]",
      "[{\"id\": \"k\", \"title\": \"" + std::string(kN * 5, 't') + "\"}]",
  };
  for (const std::string& text : texts) {
    const auto started = std::chrono::steady_clock::now();
    check_all(text);
    if (HasFatalFailure()) return;
    // A fatal failure returns before timing, so only completed checks are measured against the
    // 5-second bound.
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 5.0) << text.substr(0, 40);
  }
}

// The first "@a{" opens an entry, and no "," or "}" ever ends its key. So the key is everything
// after those 3 bytes, the later "@a{" included, and the missing title falls back to the key.
TEST(CiteRobustness, UnbalancedEntryIsReadOnce) {
  const std::string text = repeat("@a{", 100000);
  const std::vector<BibEntry> got = parse_bib(text);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key, text.substr(3));
  EXPECT_EQ(got[0].title, got[0].key);
}

}  // namespace
}  // namespace orvel::cite
