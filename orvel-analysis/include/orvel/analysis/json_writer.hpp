// A streaming JSON writer: outgoing messages are written straight into their frame body,
// without building a document tree first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orvel::analysis {

// Whether `s` goes into a JSON string as it is: printable ASCII but the quote and the backslash.
constexpr bool holds_plain_bytes(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') return false;
  }
  return true;
}

class JsonWriter {
 public:
  JsonWriter() = default;
  // Writes into `storage`, emptied first: its capacity is kept.
  explicit JsonWriter(std::string storage) : out_(std::move(storage)) { out_.clear(); }

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // A member name; the next call writes its value.
  JsonWriter& key(std::string_view name);
  // The same for a name the program spells out, which the compiler sees needs no escaping:
  // separator, name and colon are written at once.
  template <std::size_t N>
  JsonWriter& key(const char (&name)[N]) {
    const std::string_view text(name);
    if (!holds_plain_bytes(text) || text.size() > 64) return key(text);
    char buf[68];
    char* p = buf;
    if (need_comma_) *p++ = ',';
    *p++ = '"';
    for (const char c : text) *p++ = c;
    *p++ = '"';
    *p++ = ':';
    out_.append(buf, static_cast<std::size_t>(p - buf));
    need_comma_ = false;
    return *this;
  }

  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(std::int64_t n);
  JsonWriter& value(std::uint64_t n);
  JsonWriter& value(int n) { return value(static_cast<std::int64_t>(n)); }
  JsonWriter& value(unsigned n) { return value(static_cast<std::uint64_t>(n)); }
  JsonWriter& value(bool b);
  JsonWriter& null();
  // Already serialised JSON, written as one value.
  JsonWriter& raw(std::string_view json);

  [[nodiscard]] const std::string& str() const { return out_; }
  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  JsonWriter& open(char c);
  JsonWriter& close(char c);
  void separate();
  template <class Integer>
  JsonWriter& number(Integer n);

  std::string out_;
  bool need_comma_ = false;
};

// Appends `s` as a JSON string literal. Control characters are escaped, and any byte sequence
// that is not well-formed UTF-8 is replaced by U+FFFD, so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view s);

}  // namespace orvel::analysis
