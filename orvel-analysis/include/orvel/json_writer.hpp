// A streaming JSON writer: outgoing messages are written straight into their frame body,
// without building a document tree first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orvel::lsp {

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

  std::string out_;
  bool need_comma_ = false;
};

// Appends `s` as a JSON string literal. Control characters are escaped, and any byte sequence
// that is not well-formed UTF-8 is replaced by U+FFFD, so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view s);

}  // namespace orvel::lsp
