#include "transport.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orvel/analysis/json_writer.hpp"
#include "wire.hpp"

using orvel::lsp::FrameReader;
using orvel::lsp::test::PiecewiseSource;

namespace {

// Every body the reader yields from `input` handed out in pieces of the given sizes (the last
// size repeating), until it stops.
std::vector<std::string> frames_of(std::string input, std::vector<std::size_t> pieces = {1 << 20}) {
  PiecewiseSource source(std::move(input), std::move(pieces));
  FrameReader reader(source);
  std::vector<std::string> bodies;
  while (auto body = reader.next()) {
    EXPECT_GE(body->capacity() - body->size(), FrameReader::kPadding);
    bodies.push_back(*body);
  }
  return bodies;
}

std::string framed(std::string_view body, std::string_view extra_header = "") {
  return std::string(extra_header) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

}  // namespace

TEST(Transport, ReadsFramesAndStopsAtTheFirstMalformedOne) {
  using V = std::vector<std::string>;
  EXPECT_EQ(frames_of("Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]"), (V{"{}", "[1]"}));
  EXPECT_EQ(
      frames_of(
          "content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}"),
      V{"{}"});
  EXPECT_EQ(frames_of("Content-Length: 2\n\n{}"), V{"{}"});  // bare LF tolerated
  EXPECT_EQ(frames_of("Content-Length: 0\r\n\r\n"), V{""});
  EXPECT_EQ(frames_of("Content-Length: 2\r\n\r\n{}Content-Type: x\r\n\r\n{}"),
            V{"{}"});  // no length
  EXPECT_EQ(frames_of("Content-Length: abc\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("Content-Length: -2\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("Content-Length: 2x\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("garbage\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("Content-Length: 10\r\n\r\n{}"), V{});  // input ends inside the body
  EXPECT_EQ(frames_of("Content-Length: 99999999999999\r\n\r\n{}"), V{});  // absurd length
  EXPECT_EQ(frames_of(std::string(100000, 'x')), V{});                    // endless header line
  std::string many_headers;
  for (int i = 0; i < 70; ++i) many_headers += "X-Pad: 1\r\n";
  EXPECT_EQ(frames_of(framed("{}", many_headers)), V{});
  const std::string big(200000, 'y');
  EXPECT_EQ(frames_of("Content-Length: 200000\r\n\r\n" + big), V{big});
}

// However the reads divide a valid stream, the same bodies come out.
TEST(Transport, EverySplitOfAStreamGivesTheSameBodies) {
  std::vector<std::string> bodies = {"{}", "", R"({"a":"\r\n\r\n"})", std::string(70000, 'z'),
                                     "Content-Length: 5\r\n\r\nhello"};
  std::string stream;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    stream += framed(bodies[i], i % 2 ? "Content-Type: application/vscode-jsonrpc\r\n" : "");

  struct Split {
    const char* name;
    std::vector<std::size_t> pieces;
  };
  std::vector<Split> splits = {{"whole", {1 << 20}},
                               {"a header line, then the rest", {19, 1 << 20}},
                               {"header block, then body", {21, 1 << 20}},
                               {"inside the blank line", {20, 1 << 20}},
                               {"64 KiB reads", {65536}}};
  for (std::size_t n = 1; n <= 70; ++n) splits.push_back({"fixed pieces", {n}});
  for (const Split& split : splits) {
    SCOPED_TRACE(testing::Message() << split.name << " " << split.pieces.front());
    EXPECT_EQ(frames_of(stream, split.pieces), bodies);
  }

  std::mt19937 rng(20261213);
  std::string long_stream;
  std::vector<std::string> long_bodies;
  for (int i = 0; i < 300; ++i) {
    long_bodies.push_back(std::string(rng() % 3000, static_cast<char>('a' + i % 26)));
    long_stream += framed(long_bodies.back());
  }
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> pieces;
    for (std::size_t total = 0; total < long_stream.size(); total += pieces.back())
      pieces.push_back(1 + rng() % (round % 2 ? 40 : 9000));
    SCOPED_TRACE(round);
    EXPECT_EQ(frames_of(long_stream, pieces), long_bodies);
  }
}

TEST(JsonWriter, EscapesAndRepairsStrings) {
  std::string out;
  orvel::analysis::append_json_string(out, "a\"b\\c\n\t\x01 \u00E9 \xFF end");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001 \u00E9 \uFFFD end\"");
  orvel::analysis::JsonWriter w;
  w.begin_object().key("a").begin_array().value(1).value("x").null().end_array();
  w.key("b").value(true).key("c").begin_object().end_object().end_object();
  EXPECT_EQ(w.str(), R"({"a":[1,"x",null],"b":true,"c":{}})");
}
