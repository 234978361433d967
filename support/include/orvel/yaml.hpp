// YAML read into plain values (text, lists, maps), with the aliases, the nesting and the size a
// reading may cost bounded: a hostile text is refused quickly, with the reason, and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/error.hpp"

namespace orvel::yaml {

// One YAML node. A scalar keeps its text as written (after YAML's own unquoting and folding);
// tags are not interpreted, so `3`, `true` and `"3"` are all text.
struct Member;

struct Value {
  enum class Kind : std::uint8_t { Null, Text, List, Map };
  Kind kind = Kind::Null;
  std::string text;             // Text
  std::vector<Value> items;     // List
  std::vector<Member> members;  // Map, in the order written
  std::uint32_t line = 0;       // from 1, where the node starts

  // Out of line, where Value is complete: a pair holding a Value cannot be made here, where it
  // is not yet (clang with libstdc++ refuses the implicit members).
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  [[nodiscard]] bool is_text() const { return kind == Kind::Text; }
  [[nodiscard]] bool is_list() const { return kind == Kind::List; }
  [[nodiscard]] bool is_map() const { return kind == Kind::Map; }
  // The member `key` of a map (its last occurrence); nothing for a missing key or another kind.
  [[nodiscard]] const Value* find(std::string_view key) const;
  // The text of the member `key` when it is text.
  [[nodiscard]] std::optional<std::string_view> text_of(std::string_view key) const;
};

// One member of a map.
struct Member {
  std::string key;
  Value value;
};

struct Limits {
  std::size_t max_bytes = std::size_t{64} << 20;  // the text's length
  std::size_t max_depth = 256;                    // lists and maps inside one another
  std::size_t max_alias_nodes = 10'000;           // nodes that aliases copy, in all
};

// The first document of `text` (an empty text, or one holding only comments, gives Null). A
// text that is not YAML, or that passes a limit, gives an error that says why and where:
// "YAML: nesting deeper than 256 levels (line 1, column 257)".
[[nodiscard]] Result<Value> parse(std::string_view text, const Limits& limits = {});

// The front matter of a Markdown text: the lines between a first line "---" and the next line
// "---" or "...", as one text; nothing when the text does not open with such a block. A byte
// order mark before it is allowed.
[[nodiscard]] std::optional<std::string_view> front_matter(std::string_view text);

}  // namespace orvel::yaml
