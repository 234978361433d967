// Reading a whole regular file as UTF-8 text, whole or in pieces.
#include "orvel/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "orvel/hash.hpp"
#include "orvel/platform.hpp"
#include "orvel/utf8.hpp"

namespace orvel {
namespace {

Error invalid_utf8(std::size_t at) {
  return Error("stream did not contain valid UTF-8 (invalid byte at offset " + std::to_string(at) +
               ")");
}

// The check of utf8::first_invalid over a text handed over in pieces cut anywhere: a sequence
// cut by the end of a piece is held back and decoded whole, with the start of the next.
class Utf8Check {
 public:
  // Checks the next piece; false from the first invalid byte on.
  bool feed(std::string_view piece) {
    if (bad_) return false;
    std::size_t from = 0;
    if (held_ > 0) {
      // Complete the held-back sequence from the piece's first bytes.
      const std::size_t more = std::min(piece.size(), sizeof held_bytes_ - held_);
      char buf[sizeof held_bytes_];
      std::memcpy(buf, held_bytes_, held_);
      std::memcpy(buf + held_, piece.data(), more);
      const std::string_view joined(buf, held_ + more);
      if (joined.size() < sequence_length(joined[0])) {
        std::memcpy(held_bytes_ + held_, piece.data(), more);
        held_ += more;
        offset_ += piece.size();
        return true;
      }
      const utf8::Char c = utf8::decode(joined, 0);
      if (c.cp == 0xFFFD && c.len == 1) {
        bad_ = offset_ - held_;
        return false;
      }
      from = c.len - held_;
      held_ = 0;
    }
    // Hold back a sequence the piece's end cuts.
    std::size_t end = piece.size();
    for (std::size_t back = 1; back <= 3 && back <= end - from; ++back) {
      const char c = piece[end - back];
      if (utf8::is_continuation(c)) continue;
      if (sequence_length(c) > back) {
        std::memcpy(held_bytes_, piece.data() + end - back, back);
        held_ = back;
        end -= back;
      }
      break;
    }
    const std::string_view checked = piece.substr(from, end - from);
    if (const std::size_t bad = utf8::first_invalid(checked); bad != checked.size()) {
      bad_ = offset_ + from + bad;
      return false;
    }
    offset_ += piece.size();
    return true;
  }

  // The offset of the first invalid byte of the whole text, if any.
  [[nodiscard]] std::optional<std::size_t> finish() const {
    if (bad_) return bad_;
    if (held_ > 0) return offset_ - held_;  // a sequence cut by the end of the text
    return std::nullopt;
  }

 private:
  // How many bytes the sequence that `lead` starts needs to be well-formed; 1 for a byte that
  // starts none.
  static std::size_t sequence_length(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 1;
  }

  std::size_t offset_ = 0;  // bytes handed over before the current piece
  char held_bytes_[4] = {};
  std::size_t held_ = 0;
  std::optional<std::size_t> bad_;
};

Error reading_error(const std::filesystem::path& path, Error cause) {
  return Error("reading " + platform::path_to_utf8(path), std::move(cause));
}

// The error of the first invalid byte of the text read from `path`, if any.
std::optional<Error> invalid_text(const std::filesystem::path& path, std::string_view text) {
  const std::size_t bad = utf8::first_invalid(text);
  if (bad != text.size()) return reading_error(path, invalid_utf8(bad));
  return std::nullopt;
}

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path) {
  return read_text_file(path, nullptr);
}

Result<std::string> read_text_file(const std::filesystem::path& path,
                                   std::optional<platform::OpenedFile>* opened_file) {
  // Read through a small buffer into reserved storage: the text's pages are written once, by
  // the copy, never zero-filled first, and a file read whole needs no room past its size.
  std::string text;
  std::optional<Error> err = platform::read_regular_file(
      path,
      [&](const platform::OpenedFile& opened) {
        if (opened_file != nullptr) *opened_file = opened;
        const auto size = static_cast<std::size_t>(opened.identity.size);
        text.reserve(size);
        platform::prefault(text.data(), text.capacity());
      },
      [&](std::string_view piece) { text.append(piece); });
  if (err) return reading_error(path, std::move(*err));
  if (auto invalid = invalid_text(path, text)) return std::move(*invalid);
  if (opened_file != nullptr && *opened_file) {
    ContentHash hash;
    hash.feed(text);
    (*opened_file)->content_hash = hash.finish();
  }
  return text;
}

std::optional<Error> read_text_file_in_pieces(const std::filesystem::path& path,
                                              const std::function<void(std::string_view)>& take,
                                              std::optional<platform::OpenedFile>* opened_file) {
  const auto fail = [&](Error cause) { return reading_error(path, std::move(cause)); };
  Utf8Check check;
  ContentHash hash;
  std::optional<Error> err = platform::read_regular_file(
      path,
      [&](const platform::OpenedFile& opened) {
        if (opened_file != nullptr) *opened_file = opened;
      },
      [&](std::string_view piece) {
        if (check.feed(piece)) take(piece);
        if (opened_file != nullptr) hash.feed(piece);
      });
  if (err) return fail(std::move(*err));
  if (const auto bad = check.finish()) return fail(invalid_utf8(*bad));
  if (opened_file != nullptr && *opened_file) (*opened_file)->content_hash = hash.finish();
  return std::nullopt;
}

}  // namespace orvel
