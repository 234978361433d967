// Platform helpers: errors, UTF-8, Unicode properties over ICU, seeded hashing, file reading.
#include "orvel/support.hpp"

#include "orvel/bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace orvel {

// Appends each cause's message in turn, outermost first, after ": "; "reading a.txt" with the
// cause "not a regular file" gives "reading a.txt: not a regular file".
std::string Error::chain() const {
  std::string out = message_;
  for (const Error* c = cause(); c != nullptr; c = c->cause()) out += ": " + c->message();
  return out;
}

namespace utf8 {

// The byte count is chosen by the code point's size. Example: U+00E9 is below 0x800, so it takes
// two bytes, 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ASCII runs are skipped with bytes::next_non_ascii, and only non-ASCII bytes are decoded; the
// answer is the offset of the first invalid byte, or the text's size when there is none.
std::size_t first_invalid(std::string_view text) {
  std::size_t at = 0;
  const std::size_t n = text.size();
  while (at < n) {
    at = bytes::next_non_ascii(text, at);
    if (at >= n) break;
    const Char c = decode(text, at);
    if (c.cp == 0xFFFD && c.len == 1) return at;  // U+FFFD itself is three bytes long
    at += c.len;
  }
  return n;
}

// Empty text is valid, since first_invalid then returns 0, which equals its size.
bool valid(std::string_view text) { return first_invalid(text) == text.size(); }

}  // namespace utf8

bool is_white_space(char32_t cp) {
  // For ASCII, white space is the space and tab through carriage return (0x09 to 0x0D), with no
  // ICU call; other code points use ICU's White_Space property.
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

// The Alphabetic property comes first, then the decimal-digit, letter-number and other-number
// categories, so numbers outside 0 to 9 count as well.
bool is_alphanumeric(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Decodes forward and stops at the first character that is not white space; the result is a view
// into `text`, which is empty when all of it is white space.
std::string_view trim_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const utf8::Char c = utf8::decode(text, at);
    if (!is_white_space(c.cp)) break;
    at += c.len;
  }
  return text.substr(at);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over at most three continuation bytes. If decoding from there does not end
    // exactly at `end`, the tail is malformed, and the loop stops and keeps it.
    std::size_t start = end - 1;  // step back to the first byte of the last character
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u &&
           end - start < 4)
      --start;
    const utf8::Char c = utf8::decode(text, start);
    if (start + c.len != end || !is_white_space(c.cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

// Text that is all ASCII is lowered byte by byte without ICU; other text goes through ICU's UTF-8
// lowercasing with the root locale. If the case map cannot be opened, the copy is returned
// unchanged.
std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (const char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  std::string out(text);
  if (ascii) {
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return out;
  // The first try uses three times the input plus 16 bytes. On overflow ICU reports the length it
  // needs, and the second call writes into a buffer of exactly that size.
  out.resize(text.size() * 3 + 16);
  status = U_ZERO_ERROR;
  int32_t len = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(len));
    status = U_ZERO_ERROR;
    len = ucasemap_utf8ToLower(map, out.data(), len, text.data(), static_cast<int32_t>(text.size()),
                               &status);
  }
  ucasemap_close(map);
  // On any other failure the input comes back unchanged.
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

namespace {

// SipHash-1-3 with a key drawn once per process.
struct SipKey {
  std::uint64_t k0, k1;
};

// Drawn on first use from std::random_device, with two 32-bit draws combined into each 64-bit
// word. Static initialization makes the draw happen once even across threads, and hashes differ
// from run to run.
SipKey process_key() {
  static const SipKey key = [] {
    std::random_device rd;
    const auto word = [&rd] { return (std::uint64_t{rd()} << 32) ^ rd(); };
    return SipKey{word(), word()};
  }();
  return key;
}

// `b` must lie between 1 and 63, since `64 - b` is a shift count; the rounds use only 13, 16, 17,
// 21 and 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// One round per 8-byte word and three at the end. Words are read in host byte order through
// memcpy. The last word holds the length's low byte in its top byte and the 0 to 7 remaining bytes
// below it: for "abc", last = 3 << 56 | 'c' << 16 | 'b' << 8 | 'a'.
std::uint64_t siphash13(std::string_view s, SipKey key) {
  std::uint64_t v0 = 0x736f6d6570736575ull ^ key.k0, v1 = 0x646f72616e646f6dull ^ key.k1,
                v2 = 0x6c7967656e657261ull ^ key.k0, v3 = 0x7465646279746573ull ^ key.k1;
  const auto round = [&] {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  };
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, s.data() + i, 8);
    v3 ^= m, round(), v0 ^= m;
  }
  std::uint64_t last = std::uint64_t{n & 0xFF} << 56;
  for (std::size_t j = 0; i + j < n; ++j)
    last |= std::uint64_t{static_cast<unsigned char>(s[i + j])} << (8 * j);
  v3 ^= last, round(), v0 ^= last;
  v2 ^= 0xFF;
  round(), round(), round();
  return v0 ^ v1 ^ v2 ^ v3;
}

Error os_error(int err) { return Error(std::strerror(err)); }

}  // namespace

// On a 32-bit size_t the 64-bit hash is cut to its low half.
std::size_t SeededHash::operator()(std::string_view s) const noexcept {
  return static_cast<std::size_t>(siphash13(s, process_key()));
}

// Each error is wrapped with "reading <path>" as its message and the cause under it. Checking with
// stat before open keeps a path that is not a regular file from being opened, and fstat checks
// again the file that was actually opened.
Result<std::string> read_text_file(const std::filesystem::path& path) {
  const std::string& native = path.native();
  const auto fail = [&](Error cause) {
    return Error("reading " + path.string(), std::move(cause));
  };
  if (native.find('\0') != std::string::npos) return fail(Error("path contains a NUL byte"));

  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(Error("not a regular file"));
  // O_NONBLOCK: if the path was swapped for a FIFO since the check, open must not wait.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error(errno));
  std::string text;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(Error("not a regular file"));
  } else {
    // The string is sized to the file's size at fstat and doubled (plus 4096 bytes) whenever it
    // fills, so growth after fstat is still read; the loop ends only on a read of 0. An empty file
    // is first grown to 4096 bytes before the first read.
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      if (got == text.size()) text.resize(text.size() * 2 + 4096);  // the file grew meanwhile
      const ssize_t r = ::read(fd, text.data() + got, text.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        err = errno;
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    // Shrinks the string to the bytes actually read, which drops the unused part of any growth.
    text.resize(got);
  }
  ::close(fd);
  if (err != 0) return fail(os_error(err));
  // The whole file is checked only after reading, and the error names the offset of the first bad
  // byte.
  const std::size_t bad = utf8::first_invalid(text);
  if (bad != text.size())
    return fail(Error("stream did not contain valid UTF-8 (invalid byte at offset " +
                      std::to_string(bad) + ")"));
  return text;
}

}  // namespace orvel
