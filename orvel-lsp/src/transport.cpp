// Content-Length framing.
#include "transport.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "orvel/ascii.hpp"

namespace orvel::lsp {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_ascii_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool FrameReader::fill() {
  // The buffer is allocated once; what has not been used moves to its front (less than a
  // header line or a frame's start) before more is read behind it.
  if (buf_.empty()) buf_.resize(kChunk);
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) return false;
  const std::size_t got = source_.read_some(buf_.data() + end_, buf_.size() - end_);
  end_ += got;
  return got > 0;
}

std::optional<std::string_view> FrameReader::read_line() {
  // Offsets are kept relative to pos_: fill() moves the unused bytes to the front.
  std::size_t scanned = 0;
  for (;;) {
    const char* from = buf_.data() + pos_;
    const void* nl = std::memchr(from + scanned, '\n', end_ - pos_ - scanned);
    if (nl != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - from);
      std::string_view line(from, length);
      pos_ += length + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return line;
    }
    scanned = end_ - pos_;
    if (scanned > kMaxHeaderLine || !fill()) return std::nullopt;
  }
}

std::optional<std::string> FrameReader::next() {
  std::optional<std::size_t> length;
  for (std::size_t lines = 0;; ++lines) {
    if (lines > kMaxHeaderLines) return std::nullopt;
    const auto line = read_line();
    if (!line) return std::nullopt;
    if (line->empty()) break;
    const auto colon = line->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    if (!equals_ascii_ci(trim_blanks(line->substr(0, colon)), "content-length"))
      continue;  // Content-Type and any other header are accepted and ignored
    const std::string_view v = trim_blanks(line->substr(colon + 1));
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || n > kMaxBody)
      return std::nullopt;
    length = n;
  }
  if (!length) return std::nullopt;

  // The body is copied out of the buffer as bytes arrive. Its storage is reserved up front,
  // never zero-filled, up to kTrustedLength; past that it grows only as bytes arrive, so a
  // length that is never delivered allocates little.
  std::string body;
  body.reserve(std::min(*length, kTrustedLength) + kPadding);
  for (;;) {
    const std::size_t take = std::min(*length - body.size(), end_ - pos_);
    if (body.size() + take > body.capacity() - kPadding)
      body.reserve(std::min(*length, 2 * body.capacity()) + kPadding);
    body.append(buf_.data() + pos_, take);
    pos_ += take;
    if (body.size() == *length) break;
    if (!fill()) return std::nullopt;
  }
  return body;
}

bool FrameWriter::write(std::string_view body) {
  char header[48] = "Content-Length: ";
  char* p = header + 16;
  p = std::to_chars(p, header + sizeof header, body.size()).ptr;
  *p++ = '\r', *p++ = '\n', *p++ = '\r', *p++ = '\n';
  const std::lock_guard lock(mutex_);
  if (broken_) return false;
  broken_ = !sink_.write_all(std::string_view(header, static_cast<std::size_t>(p - header)), body);
  return !broken_;
}

}  // namespace orvel::lsp
