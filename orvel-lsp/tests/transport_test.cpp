#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "json_writer.hpp"
#include "transport.hpp"

using orvel::lsp::FrameReader;

namespace {

// Feeds `input` through a pipe and collects every body until the reader stops.
std::vector<std::string> frames_of(std::string input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  FrameReader reader(fds[0]);
  std::vector<std::string> bodies;
  while (auto body = reader.next()) bodies.push_back(*body);
  writer.join();
  close(fds[0]);
  return bodies;
}

}  // namespace

TEST(Transport, ReadsFramesAndStopsAtTheFirstMalformedOne) {
  using V = std::vector<std::string>;
  EXPECT_EQ(frames_of("Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]"), (V{"{}", "[1]"}));
  EXPECT_EQ(frames_of("content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}"),
            V{"{}"});
  EXPECT_EQ(frames_of("Content-Length: 2\n\n{}"), V{"{}"});  // bare LF tolerated
  EXPECT_EQ(frames_of("Content-Length: 0\r\n\r\n"), V{""});
  EXPECT_EQ(frames_of("Content-Length: 2\r\n\r\n{}Content-Type: x\r\n\r\n{}"), V{"{}"});  // no length
  EXPECT_EQ(frames_of("Content-Length: abc\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("Content-Length: -2\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("Content-Length: 2x\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("garbage\r\n\r\n{}"), V{});
  EXPECT_EQ(frames_of("Content-Length: 10\r\n\r\n{}"), V{});  // input ends inside the body
  EXPECT_EQ(frames_of("Content-Length: 99999999999999\r\n\r\n{}"), V{});  // absurd length
  EXPECT_EQ(frames_of(std::string(100000, 'x')), V{});  // endless header line
  const std::string big(200000, 'y');
  EXPECT_EQ(frames_of("Content-Length: 200000\r\n\r\n" + big), V{big});
}

TEST(JsonWriter, EscapesAndRepairsStrings) {
  std::string out;
  orvel::lsp::append_json_string(out, "a\"b\\c\n\t\x01 \u00E9 \xFF end");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001 \u00E9 \uFFFD end\"");
  orvel::lsp::JsonWriter w;
  w.begin_object().key("a").begin_array().value(1).value("x").null().end_array();
  w.key("b").value(true).key("c").begin_object().end_object().end_object();
  EXPECT_EQ(w.str(), R"({"a":[1,"x",null],"b":true,"c":{}})");
}
