#include "orvel/positions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using orvel::offset_to_position;
using orvel::Position;
using orvel::position_to_offset;

TEST(Positions, OffsetsAndPositionsAtTheEdges) {
  struct Case {
    std::string_view text;
    std::uint64_t offset;
    Position pos;
  };
  // offset -> position
  const Case to_pos[] = {
      {"a\r\nb", 1, {0, 1}},  // CR is an ordinary column
      {"a\r\nb", 3, {1, 0}},
      {"x\U0001F600y", 5, {0, 3}},  // non-BMP counts two units
      {"x\U0001F600y", 2, {0, 3}},  // inside a character: after it
      {"\u00E9", 1, {0, 1}},
      {"\u00E9", 2, {0, 1}},
      {"ab\n", 3, {1, 0}},
      {"ab\n", 99, {1, 0}},  // past the end
      {"", 5, {0, 0}},
      {"a\u2028b\x0C"
       "c",
       9,
       {0, 5}},  // only LF ends a line
  };
  for (const Case& c : to_pos) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(std::string(c.text)) << " @" << c.offset);
    EXPECT_EQ(offset_to_position(c.text, c.offset), c.pos);
  }
  // position -> offset
  const Case to_offset[] = {
      {"a\r\nb", 2, {0, 5}},  // past the line end: before its LF
      {"a\r\nb", 1, {0, 1}},
      {"x\U0001F600y", 5, {0, 2}},  // between the two units: after the character
      {"x\U0001F600y", 5, {0, 3}},
      {"\u00E9", 2, {0, 1}},
      {"ab\n", 3, {1, 0}},
      {"ab\n", 3, {5, 0}},  // past the last line
      {"ab\ncd", 5, {1, 9}},
      {"", 0, {3, 3}},
  };
  for (const Case& c : to_offset) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.text)) << " ("
                                    << c.pos.line << "," << c.pos.character << ")");
    EXPECT_EQ(position_to_offset(c.text, c.pos), c.offset);
  }
}

// Random texts of ASCII, CR, LF and 2-, 3- and 4-byte characters.
static std::string random_text(std::mt19937& rng, std::size_t chars) {
  static const char* const pieces[] = {"a",      "Z",      " ",          "\n",         "\r\n", "\r",
                                       "\u00E9", "\u2014", "\U0001F600", "\U00010348", "\t"};
  std::string s;
  for (std::size_t i = 0; i < chars; ++i) s += pieces[rng() % std::size(pieces)];
  return s;
}

TEST(Positions, RoundTripAndCursorAgreeWithSingleConversions) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const std::string text = random_text(rng, rng() % 60);
    std::vector<std::uint64_t> offsets;
    for (std::size_t o = 0; o <= text.size() + 2; ++o) {
      offsets.push_back(o);
      const bool boundary =
          o < text.size() ? (static_cast<unsigned char>(text[o]) & 0xC0) != 0x80 : o == text.size();
      if (boundary) {
        ASSERT_EQ(position_to_offset(text, offset_to_position(text, o)), o) << text;
      }
    }
    std::shuffle(offsets.begin(), offsets.end(), rng);
    orvel::PositionCursor cursor(text);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      const Position single = offset_to_position(text, offsets[i]);
      ASSERT_EQ(cursor(offsets[i]), single) << text << " @" << offsets[i];  // also backwards
    }
  }
}

// Long texts: the cursor starts from the checkpoints it passed, forwards and backwards, as the
// diagnostics do with their three ascending runs of offsets.
TEST(Positions, CursorFromCheckpointsAgreesWithAWalkFromTheStart) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const std::string text = random_text(rng, 2000 + rng() % 20000);
    std::vector<std::uint64_t> offsets;
    for (int run = 0; run < 3; ++run) {
      std::vector<std::uint64_t> ascending;
      for (int i = 0; i < 50; ++i) ascending.push_back(rng() % (text.size() + 1));
      std::sort(ascending.begin(), ascending.end());
      offsets.insert(offsets.end(), ascending.begin(), ascending.end());
    }
    for (int i = 0; i < 50; ++i) offsets.push_back(rng() % (text.size() + 1));
    orvel::PositionCursor cursor(text);
    for (const std::uint64_t offset : offsets) {
      ASSERT_EQ(cursor(offset), offset_to_position(text, offset)) << "@" << offset;
    }
  }
}
