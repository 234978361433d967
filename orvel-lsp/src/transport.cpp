// Content-Length framing.
#include "transport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace orvel::lsp {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxHeaderLine = 8 * 1024;
constexpr std::size_t kMaxHeaderLines = 64;
// Spare room behind a body for the JSON reader, which reads a little past the end.
constexpr std::size_t kPadding = 64;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool FrameReader::fill() {
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + kChunk);
  ssize_t got;
  do {
    got = ::read(fd_, buf_.data() + old, kChunk);
  } while (got < 0 && errno == EINTR);
  buf_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return got > 0;
}

std::optional<std::string> FrameReader::read_line() {
  std::size_t scanned = pos_;
  for (;;) {
    const auto nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      std::string line = buf_.substr(pos_, nl - pos_);
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buf_.size() - pos_ > kMaxHeaderLine) return std::nullopt;
    scanned = buf_.size();
    if (!fill()) return std::nullopt;
  }
}

std::optional<std::string> FrameReader::next() {
  std::optional<std::size_t> length;
  for (std::size_t lines = 0;; ++lines) {
    if (lines > kMaxHeaderLines) return std::nullopt;
    auto line = read_line();
    if (!line) return std::nullopt;
    if (line->empty()) break;
    const auto colon = line->find(':');
    if (colon == std::string::npos) return std::nullopt;
    if (!iequals(trim_blanks(std::string_view(*line).substr(0, colon)), "content-length"))
      continue;  // Content-Type and any other header are accepted and ignored
    const std::string_view v = trim_blanks(std::string_view(*line).substr(colon + 1));
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || n > kMaxBody)
      return std::nullopt;
    length = n;
  }
  if (!length) return std::nullopt;

  // The body grows with what arrives, so a length that is never delivered allocates nothing.
  std::string body;
  while (buf_.size() - pos_ < *length) {
    const std::size_t have = buf_.size() - pos_;
    body.append(buf_, pos_, have);
    pos_ = buf_.size();
    *length -= have;
    if (!fill()) return std::nullopt;
  }
  body.reserve(body.size() + *length + kPadding);
  body.append(buf_, pos_, *length);
  pos_ += *length;
  // Keep the buffer from growing without bound across messages.
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > kChunk) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  return body;
}

void FrameWriter::write(std::string_view body) {
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame += body;
  const std::lock_guard lock(mutex_);
  for (std::size_t done = 0; done < frame.size();) {
    const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace orvel::lsp
