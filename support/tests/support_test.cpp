#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/file.hpp"
#include "orvel/hash.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace fs = std::filesystem;
using namespace orvel;

TEST(Utf8, DecodesEveryLengthAndRejectsMalformedSequences) {
  struct Case {
    std::string_view text;
    char32_t cp;
    std::size_t len;
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\x94", 0x2014, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xC0\x80", 0xFFFD, 1},          // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate
      {"\xF0\x9F\x98", 0xFFFD, 1},      // truncated
      {"\x80", 0xFFFD, 1},              // lone continuation
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const auto d = utf8::decode(c.text, 0);
    EXPECT_EQ(d.cp, c.cp);
    EXPECT_EQ(d.len, c.len);
    EXPECT_EQ(utf8::valid(c.text), !(c.cp == 0xFFFD && c.len == 1));
  }
  EXPECT_EQ(utf8::first_invalid("plain ascii text, long enough for words \xFF!"), 40u);
  // Backwards: whole characters, and a malformed tail as its last byte alone.
  const std::string_view mixed = "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80";
  std::vector<char32_t> back;
  for (std::size_t end = mixed.size(); end > 0;) {
    const auto c = utf8::decode_before(mixed, end);
    back.push_back(c.cp);
    end -= c.len;
  }
  EXPECT_EQ(back, (std::vector<char32_t>{0x1F600, 0x2014, 0xE9, 'a'}));
  for (const std::string_view tail : {"x\xE2\x80", "\x80", "x\x80\x80\x80\x80", "\xC3"}) {
    const auto c = utf8::decode_before(tail, tail.size());
    EXPECT_EQ(c.cp, 0xFFFDu);
    EXPECT_EQ(c.len, 1u);
  }
  std::string out;
  for (char32_t cp : {U'a', U'\u00E9', U'\u2014', U'\U0001F600'}) utf8::append(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80");
}

TEST(Unicode, PropertiesTrimAndLowerCase) {
  EXPECT_TRUE(is_white_space(0x3000));
  EXPECT_TRUE(is_white_space(0x85));
  EXPECT_TRUE(is_white_space('\v'));
  EXPECT_FALSE(is_white_space(0x200B));  // zero width space is not White_Space
  EXPECT_TRUE(is_alphanumeric(0xE9));
  EXPECT_TRUE(is_alphanumeric(0x2163));  // Roman numeral four (Nl)
  EXPECT_FALSE(is_alphanumeric('_'));
  EXPECT_EQ(trim("\u3000 \t x y \u00A0\r"), "x y");
  EXPECT_EQ(trim("\u00A0"), "");
  EXPECT_EQ(trim("\xA0 x \x80"), "\xA0 x \x80");  // stray bytes are not White_Space
  EXPECT_EQ(skip_white_space("ab \u2003\tc", 2), 7u);
  EXPECT_EQ(to_lower("WaVe2020"), "wave2020");
  EXPECT_EQ(to_lower("\u0130STANBUL"), "i\u0307stanbul");  // full mapping grows the text
  EXPECT_EQ(to_lower("\u00C9TUDE"), "\u00E9tude");
}

// The inline ASCII answers agree with the C library and with ICU; bytes above 0x7F (negative
// as char) belong to no class.
TEST(Ascii, ClassesAgreeWithTheCLibraryAndIcu) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char c = static_cast<char>(b);
    const bool ascii = b < 0x80;
    EXPECT_EQ(is_ascii_digit(c), ascii && std::isdigit(b) != 0);
    EXPECT_EQ(is_ascii_upper(c), ascii && std::isupper(b) != 0);
    EXPECT_EQ(is_ascii_lower(c), ascii && std::islower(b) != 0);
    EXPECT_EQ(is_ascii_alpha(c), ascii && std::isalpha(b) != 0);
    EXPECT_EQ(is_ascii_alnum(c), ascii && std::isalnum(b) != 0);
    EXPECT_EQ(is_hex_digit(c), ascii && std::isxdigit(b) != 0);
    EXPECT_EQ(is_ascii_blank(c), ascii && std::isblank(b) != 0);
    EXPECT_EQ(is_ascii_white_space(c), ascii && std::isspace(b) != 0 && c != '\v');
    EXPECT_EQ(ascii_lower(c), ascii ? static_cast<char>(std::tolower(b)) : c);
    if (is_hex_digit(c)) {
      EXPECT_EQ(hex_digit(hex_digit_value(c)), std::toupper(b));
    }
    if (ascii) {
      EXPECT_EQ(is_white_space(static_cast<char32_t>(b)), detail::is_white_space_non_ascii(b));
      EXPECT_EQ(is_alphanumeric(static_cast<char32_t>(b)), detail::is_alphanumeric_non_ascii(b));
    }
  }
  EXPECT_TRUE(equals_ascii_ci("PreAmble", "preamble"));
  EXPECT_FALSE(equals_ascii_ci("preamble", "preambl"));
  EXPECT_FALSE(equals_ascii_ci("@", "`"));  // 0x40 and 0x60 differ only in the case bit
  EXPECT_TRUE(starts_with_ascii_ci("Content-Length: 5", "content-length"));
  EXPECT_TRUE(is_ascii(std::string(100, 'a')));
  EXPECT_FALSE(is_ascii(std::string(100, 'a') + "\xC3\xA9"));
}

// The same bytes hash alike however they are cut into pieces; other bytes, other lengths do not.
TEST(ContentHash, SameBytesInAnyPiecesHashAlike) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  const auto hash = [](std::string_view whole, std::size_t piece) {
    orvel::ContentHash h;
    for (std::size_t at = 0; at < whole.size(); at += piece) h.feed(whole.substr(at, piece));
    return h.finish();
  };
  const std::uint64_t whole = hash(text, text.size());
  for (const std::size_t piece : {1, 7, 31, 32, 33, 100}) EXPECT_EQ(hash(text, piece), whole);
  std::string changed = text;
  changed[150] = 'Z';
  EXPECT_NE(hash(changed, 7), whole);
  EXPECT_NE(hash(std::string_view(text).substr(0, 299), 7), whole);
  EXPECT_NE(hash("", 1), hash(std::string(1, '\0'), 1));
}

TEST(SeededHash, SetsFindByStringView) {
  StringSet set{"sec:intro", "fig:plot"};
  EXPECT_TRUE(set.contains(std::string_view("sec:intro")));
  EXPECT_FALSE(set.contains(std::string_view("sec:intr")));
  EXPECT_EQ(SeededHash{}("abc"), SeededHash{}(std::string("abc")));
}

// Counted a word at a time, with tallies summed every 255 words: every range of a text of
// any bytes, across those blocks, gives what a byte-by-byte count gives.
TEST(Bytes, CountAgreesWithCountingByteByByte) {
  std::mt19937 rng(7);
  std::string text(5000, '\0');
  for (char& c : text) c = static_cast<char>(rng() % 4 == 0 ? '\n' : rng() % 256);
  text.replace(100, 2100, 2100, '\n');  // lanes full across a whole block
  for (const unsigned char b : {'\n', '\0', '\xFF', '\x80'}) {
    for (const auto& [at, end] : {std::pair<std::size_t, std::size_t>{0, 0},
                                  {0, 7},
                                  {3, 11},
                                  {0, 5000},
                                  {1, 2041},
                                  {100, 2200},
                                  {99, 4321},
                                  {4999, 5000}}) {
      const auto expected = static_cast<std::size_t>(
          std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(end), static_cast<char>(b)));
      EXPECT_EQ(bytes::count(text, at, end, b), expected) << int(b) << " " << at << "-" << end;
    }
  }
}

TEST(ReadTextFile, ReadsRegularFilesAndExplainsEveryFailure) {
  const fs::path dir = fs::temp_directory_path() / ("orvel-support-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "good.txt") << "caf\xC3\xA9\n";
  std::ofstream(dir / "bad.txt") << "caf\xE9\n";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  auto good = read_text_file(dir / "good.txt");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "caf\xC3\xA9\n");

  struct Case {
    fs::path path;
    std::string cause;
  };
  const Case failures[] = {
      {dir / "missing.txt", "No such file or directory"},
      {dir / "bad.txt", "stream did not contain valid UTF-8 (invalid byte at offset 3)"},
      {dir / "fifo", "not a regular file"},
      {dir, "not a regular file"},
      {fs::path(std::string("a\0b", 3)), "path contains a NUL byte"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.path.string());
    auto r = read_text_file(c.path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "reading " + c.path.string());
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->message(), c.cause);
    // Read in pieces: the same error.
    const auto error = read_text_file_in_pieces(c.path, [](std::string_view) {});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->chain(), r.error().chain());
  }
  fs::remove_all(dir);
}

// What was opened tells whether the name is the file's only one (what a watch of its folder
// needs); a special file is refused without being opened.
TEST(ReadTextFile, OpenedTellsWhetherTheNameIsTheFilesOnlyOne) {
  const fs::path dir = fs::temp_directory_path() / ("orvel-listed-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "file.md") << "text\n";
  fs::create_symlink(dir / "file.md", dir / "link.md");
  ASSERT_EQ(mkfifo((dir / "fifo.md").c_str(), 0600), 0);
  struct Case {
    std::string name;
    const char* text;  // nothing: the error's cause below
    bool sole_name;
    std::string cause;
  };
  const Case cases[] = {
      {"file.md", "text\n", true, ""},
      {"link.md", "text\n", false, ""},
      {"fifo.md", nullptr, false, "not a regular file"},
      {"missing.md", nullptr, false, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<platform::OpenedFile> opened;
    auto r = read_text_file(dir / c.name, &opened);
    if (c.text != nullptr) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), c.text);
      ASSERT_TRUE(opened.has_value());
      EXPECT_EQ(opened->sole_name, c.sole_name);
    } else {
      ASSERT_FALSE(r.ok());
      ASSERT_NE(r.error().cause(), nullptr);
      EXPECT_EQ(r.error().cause()->message(), c.cause);
    }
  }
  fs::remove_all(dir);
}

// The pieces are cut where the reads end, inside characters too; the check of the text in
// pieces finds the same first invalid byte as the check of the whole, wherever it lies.
TEST(ReadTextFile, InPiecesGivesTheWholeTextOrTheSameError) {
  const fs::path dir = fs::temp_directory_path() / ("orvel-pieces-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::mt19937 rng(19);
  static const char* const chars[] = {"a", "\n", "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80"};
  static const char* const faults[] = {
      "\xE9",         "\xC3",     "\xE2\x80",         "\xF0\x9F\x98",
      "\xED\xA0\x80", "\xC0\xAF", "\xF5\x80\x80\x80", "\x80"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    while (text.size() < 3 * 65536) text += chars[rng() % std::size(chars)];
    if (round % 4 != 0) {
      // A fault near a boundary between reads, or anywhere.
      const std::size_t at = round % 2 ? 65536 * (1 + rng() % 2) - rng() % 4 : rng() % text.size();
      text.insert(at, faults[rng() % std::size(faults)]);
    }
    if (round % 5 == 1) text += faults[rng() % std::size(faults)];  // cut at the very end
    const fs::path file = dir / "text.txt";
    std::ofstream(file, std::ios::binary) << text;
    std::string pieces;
    const auto error = read_text_file_in_pieces(file, [&](std::string_view p) { pieces += p; });
    const auto whole = read_text_file(file);
    ASSERT_EQ(error.has_value(), !whole.ok()) << round;
    if (error) {
      EXPECT_EQ(error->chain(), whole.error().chain()) << round;
    } else {
      EXPECT_EQ(pieces, whole.value()) << round;
    }
  }
  fs::remove_all(dir);
}
