// Platform helpers shared by every orvel library: an error value with context and cause,
// results, UTF-8 walking, Unicode properties and lower-casing, seeded hash containers and
// reading a whole file as UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace orvel {

// An error: a message, and optionally the error that caused it.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string context, Error cause)
      : message_(std::move(context)), cause_(std::make_shared<Error>(std::move(cause))) {}

  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] const Error* cause() const { return cause_.get(); }
  // The message followed by every cause: "reading x: No such file or directory".
  [[nodiscard]] std::string chain() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

// A value or an Error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}            // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}        // NOLINT: implicit by design

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] T& value() & { return std::get<0>(v_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(v_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(v_)); }
  [[nodiscard]] const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

namespace utf8 {

// One decoded character: its code point and the number of bytes it occupies.
struct Char {
  char32_t cp;
  std::size_t len;
};

// Decodes the character that starts at `at` (< text.size()). The text is expected to be valid
// UTF-8; an invalid or truncated sequence decodes as U+FFFD of length 1 so that walks always
// advance and never read past the end.
[[nodiscard]] inline Char decode(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t left = text.size() - at;
  auto cont = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]) & 0x3Fu; };
  auto is_cont = [&](std::size_t i) {
    return i < left && (static_cast<unsigned char>(text[at + i]) & 0xC0u) == 0x80u;
  };
  if (b0 >= 0xC2 && b0 < 0xE0 && is_cont(1)) return {char32_t((b0 & 0x1Fu) << 6 | cont(1)), 2};
  if (b0 >= 0xE0 && b0 < 0xF0 && is_cont(1) && is_cont(2)) {
    const char32_t cp = (b0 & 0x0Fu) << 12 | cont(1) << 6 | cont(2);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  } else if (b0 >= 0xF0 && b0 < 0xF5 && is_cont(1) && is_cont(2) && is_cont(3)) {
    const char32_t cp = (b0 & 0x07u) << 18 | cont(1) << 12 | cont(2) << 6 | cont(3);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {0xFFFD, 1};
}

// Number of bytes of the UTF-8 encoding of `cp`.
[[nodiscard]] constexpr std::size_t length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 encoding of `cp`.
void append(std::string& out, char32_t cp);

// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool valid(std::string_view text);

// Offset of the first byte that starts no well-formed sequence, or text.size() when valid.
[[nodiscard]] std::size_t first_invalid(std::string_view text);

}  // namespace utf8

// ASCII letter case, leaving every other byte as it is.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t cp);
// Unicode Alphabetic property, or a Numeric general category (Nd, Nl, No).
[[nodiscard]] bool is_alphanumeric(char32_t cp);

// `text` without leading / trailing White_Space characters.
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);
[[nodiscard]] inline std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

// Full Unicode lower-case mapping (locale independent). `text` must be valid UTF-8.
[[nodiscard]] std::string to_lower(std::string_view text);

// Hashing with a per-process random seed, so that crafted input cannot force collisions.
struct SeededHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view s) const noexcept;
};
using StringSet = std::unordered_set<std::string, SeededHash, std::equal_to<>>;
template <class V>
using StringMap = std::unordered_map<std::string, V, SeededHash, std::equal_to<>>;

// Reads the whole regular file at `path` (links followed) as UTF-8 text. Anything else (missing,
// unreadable, not a regular file, invalid UTF-8) is an Error "reading {path}" whose cause is the
// operating system's or the decoder's error. Special files are refused without being opened
// for reading, so a FIFO or a device can never block the caller.
[[nodiscard]] Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace orvel
