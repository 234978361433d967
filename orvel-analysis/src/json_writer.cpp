// Streaming JSON output.
#include "orvel/analysis/json_writer.hpp"

#include <charconv>
#include <cstring>

#include "orvel/utf8.hpp"

namespace orvel::analysis {
namespace {

// Appends `before` (a character or none), then `s` quoted, in one growth of `out`. `s` must
// hold only plain bytes.
void append_plain(std::string& out, char before, std::string_view s) {
  // The growth fills every new byte with a quote; the optional prefix and then s overwrite all but
  // the opening and closing quotes: before ',' and s "ab" give ,"ab".
  const std::size_t at = out.size();
  out.append(s.size() + 2 + (before != 0), '"');
  char* p = out.data() + at;
  if (before != 0) *p++ = before;
  std::memcpy(p + 1, s.data(), s.size());
}

// Appends `s` quoted, escaping what JSON requires and replacing ill-formed UTF-8.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Bytes that need no escaping are not copied one at a time: flush appends the pending run from
  // run up to i.
  std::size_t run = 0;  // start of the pending run of bytes that need no escaping
  std::size_t i = 0;
  const auto flush = [&] { out.append(s.data() + run, i - run); };
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Printable ASCII other than quote and backslash stays in the pending run.
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      const utf8::Char c = utf8::decode(s, i);
      // A well-formed multi-byte sequence stays in the run whole; a decode of U+FFFD with length
      // one marks an ill-formed byte, written as the three-byte U+FFFD. A real U+FFFD in the input
      // is three bytes long and passes unchanged.
      if (!(c.cp == 0xFFFD && c.len == 1)) {
        i += c.len;
        continue;
      }
      flush();
      out += "\xEF\xBF\xBD";
    } else {
      flush();
      out += '\\';
      switch (b) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '\n':
          out += 'n';
          break;
        case '\r':
          out += 'r';
          break;
        case '\t':
          out += 't';
          break;
        case '\b':
          out += 'b';
          break;
        case '\f':
          out += 'f';
          break;
        default:
          out += "u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
    }
    // The next run begins after the byte just handled.
    run = ++i;
  }
  flush();
  out += '"';
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  // Strings that holds_plain_bytes accepts take the single-append path.
  if (holds_plain_bytes(s)) return append_plain(out, 0, s);
  append_escaped(out, s);
}

// Puts a comma before every item except the first in a container or the value right after a key.
void JsonWriter::separate() {
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

JsonWriter& JsonWriter::open(char c) {
  separate();
  out_ += c;
  // The first item inside the new container gets no comma.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::close(char c) {
  out_ += c;
  // The next sibling of the closed container needs a comma.
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
  // The value after the colon gets no comma.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  if (holds_plain_bytes(s)) {
    // The separating comma is written in the same growth as the string.
    append_plain(out_, need_comma_ ? ',' : 0, s);
    need_comma_ = true;
    return *this;
  }
  separate();
  append_escaped(out_, s);
  return *this;
}

template <class Integer>
JsonWriter& JsonWriter::number(Integer n) {
  // 24 bytes hold the comma and the longest 64-bit integer, 20 digits or a sign and 19.
  char buf[24];
  char* p = buf;
  if (need_comma_) *p++ = ',';
  need_comma_ = true;
  out_.append(buf, std::to_chars(p, buf + sizeof buf, n).ptr);
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t n) {
  return number(n);
}

JsonWriter& JsonWriter::value(std::uint64_t n) {
  return number(n);
}

JsonWriter& JsonWriter::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

// The text is appended as given after the separator, unchecked, so it must already be complete
// JSON.
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

}  // namespace orvel::analysis
