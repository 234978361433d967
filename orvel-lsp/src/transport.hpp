// Base-protocol framing: Content-Length headered message bodies over byte streams. Nothing
// here knows JSON or the protocol's methods.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/platform.hpp"

namespace orvel::lsp {

// Where frames come from. A read may return any number of bytes from 1 to `size`; 0 means the
// input has ended (or cannot be read any more).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual std::size_t read_some(char* buffer, std::size_t size) = 0;
  // Makes a read that is waiting, and every later one, return 0. Callable from any thread.
  virtual void interrupt() = 0;
};

// Where frames go. Writes the pieces in order as one frame; false once the peer has gone.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write_all(std::string_view header, std::string_view body) = 0;
};

// A file descriptor as a source. A read waits so that interrupt() can always end it: the reading
// thread can be stopped and joined, even when the editor never closes its end.
class FdSource final : public ByteSource {
 public:
  // Throws std::system_error when what waking needs cannot be made.
  explicit FdSource(int fd) : input_(fd) {}

  [[nodiscard]] std::size_t read_some(char* buffer, std::size_t size) override {
    return input_.read_some(buffer, size);
  }
  void interrupt() override { input_.interrupt(); }

 private:
  platform::Input input_;
};

// A file descriptor as a sink: header and body written whole (on POSIX in one gathering write,
// no copy of the body).
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write_all(std::string_view header, std::string_view body) override {
    return platform::write_all(fd_, header, body);
  }

 private:
  int fd_;
};

// Reads framed message bodies. Any division of a valid stream into reads gives the same
// bodies: the reader keeps what it has not used and asks for more only when it must.
class FrameReader {
 public:
  // Bodies above this size are refused as malformed frames.
  static constexpr std::size_t kMaxBody = std::size_t{1} << 30;
  // A header line longer than this, or more header lines than this, make the frame malformed.
  static constexpr std::size_t kMaxHeaderLine = 8 * 1024;
  static constexpr std::size_t kMaxHeaderLines = 64;
  // Spare room behind a body for the JSON reader, which reads a little past the end.
  static constexpr std::size_t kPadding = 64;
  // A body up to this size has its storage reserved when its header has been read.
  static constexpr std::size_t kTrustedLength = std::size_t{64} << 20;

  explicit FrameReader(ByteSource& source) : source_(source) {}

  // The next body, or nothing at end of input or at a malformed frame (missing or
  // non-numeric Content-Length, oversized headers or body, input ending inside a frame).
  // The body has at least kPadding bytes of spare capacity after its end.
  [[nodiscard]] std::optional<std::string> next();

 private:
  [[nodiscard]] bool fill();  // appends what the source gives; false at its end
  [[nodiscard]] std::optional<std::string_view> read_line();

  ByteSource& source_;
  std::string buf_;      // allocated at the first read, never grown
  std::size_t pos_ = 0;  // bytes [pos_, end_) were read and not yet used
  std::size_t end_ = 0;
};

// Writes whole frames to a sink; safe to call from several threads.
class FrameWriter {
 public:
  explicit FrameWriter(ByteSink& sink) : sink_(sink) {}
  // Writes one frame; false once the peer has gone (later frames are dropped).
  bool write(std::string_view body);

 private:
  ByteSink& sink_;
  std::mutex mutex_;
  bool broken_ = false;
};

}  // namespace orvel::lsp
