// Base-protocol framing: Content-Length headered message bodies over file descriptors.
// Nothing here knows JSON or the protocol's methods.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::lsp {

// Reads framed message bodies from a file descriptor.
class FrameReader {
 public:
  // Bodies above this size are refused as malformed frames.
  static constexpr std::size_t kMaxBody = std::size_t{1} << 30;

  explicit FrameReader(int fd) : fd_(fd) {}

  // The next body, or nothing at end of input or at a malformed frame (missing or
  // non-numeric Content-Length, oversized headers or body, input ending inside a frame).
  // The body has spare capacity after its end for the JSON reader's padding.
  [[nodiscard]] std::optional<std::string> next();

 private:
  bool fill();  // reads more input into buf_; false at end of input or on a read error
  std::optional<std::string> read_line();

  int fd_;
  std::string buf_;
  std::size_t pos_ = 0;  // first unconsumed byte of buf_
};

// Writes whole frames to a file descriptor; safe to call from several threads.
class FrameWriter {
 public:
  explicit FrameWriter(int fd) : fd_(fd) {}
  // Writes one frame. Failures (the peer has gone) are ignored: reading ends the session.
  void write(std::string_view body);

 private:
  int fd_;
  std::mutex mutex_;
};

}  // namespace orvel::lsp
