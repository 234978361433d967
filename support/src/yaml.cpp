// YAML through libyaml's event parser: the tree is built here, so that every bound is checked
// before the work it would allow is done.
#include "orvel/yaml.hpp"

#include <yaml.h>

#include <string>
#include <unordered_map>
#include <utility>

namespace orvel::yaml {
namespace {

std::string place(const yaml_mark_t& mark) {
  return " (line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1) +
         ")";
}

// Rounds to the nearest megabyte: adding half a megabyte (1 << 19) before the shift by 20 rounds
// halves up. So 3 MB plus four bytes gives "3 MB", and 1.5 MB gives "2 MB".
std::string megabytes(std::size_t bytes) {
  return std::to_string((bytes + (std::size_t{1} << 19)) >> 20) + " MB";
}

// Builds the tree from libyaml's events. Open lists and maps wait on a stack. Each complete node
// goes through finish, which either attaches it to the frame on top or makes it the root. Anchored
// nodes are kept with their node counts, so an alias can be charged against the copy bound before
// it is copied.
class Builder {
 public:
  explicit Builder(const Limits& limits) : limits_(limits) {}

  // Takes one event; an error ends the reading.
  std::optional<Error> take(const yaml_event_t& e) {
    switch (e.type) {
      case YAML_SCALAR_EVENT: {
        Value v;
        v.line = static_cast<std::uint32_t>(e.start_mark.line + 1);
        const std::string_view text(reinterpret_cast<const char*>(e.data.scalar.value),
                                    e.data.scalar.length);
        // Only a plain scalar can be null; a quoted "null" or "" stays text. An empty plain scalar
        // is what a key with no value, such as "empty:", yields.
        const bool plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        if (plain &&
            (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")) {
          v.kind = Value::Kind::Null;
        } else {
          v.kind = Value::Kind::Text;
          v.text = text;
        }
        // A scalar counts as a single node.
        return finish(std::move(v), anchor_of(e.data.scalar.anchor), 1);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // The stack size is the current nesting, so the check comes before the push. With a bound
        // of 256, the 257th opening bracket is refused, at column 257.
        if (stack_.size() >= limits_.max_depth)
          return Error("YAML: nesting deeper than " + std::to_string(limits_.max_depth) +
                       " levels" + place(e.start_mark));
        Frame f;
        const bool list = e.type == YAML_SEQUENCE_START_EVENT;
        f.value.kind = list ? Value::Kind::List : Value::Kind::Map;
        f.value.line = static_cast<std::uint32_t>(e.start_mark.line + 1);
        f.anchor = anchor_of(list ? e.data.sequence_start.anchor : e.data.mapping_start.anchor);
        stack_.push_back(std::move(f));
        return std::nullopt;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // libyaml pairs each end event with the start event that pushed this frame.
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        // The container counts as one node besides the nodes inside it, so [x, x] counts 3.
        return finish(std::move(f.value), std::move(f.anchor), f.nodes + 1);
      }
      case YAML_ALIAS_EVENT: {
        const auto it = anchors_.find(anchor_of(e.data.alias.anchor));
        if (it == anchors_.end())
          return Error("YAML: an alias names no anchor" + place(e.start_mark));
        // Checked before the copy is made: an alias bomb stops here.
        if (it->second.second > limits_.max_alias_nodes - copied_) return too_many(e.start_mark);
        copied_ += it->second.second;
        // The copy takes no anchor. Its full count is added to the enclosing frame, so an alias of
        // a container that holds aliases is charged at its copied size.
        return finish(Value(it->second.first), {}, it->second.second);
      }
      default:
        // Stream and document start and end need nothing. Since done_ is set at the root, a second
        // document is never read.
        return std::nullopt;
    }
  }

  [[nodiscard]] bool done() const { return done_; }
  // Moves the root out, so it is called once, after done() is true.
  Value take_root() && { return std::move(root_); }

 private:
  struct Frame {
    Value value;
    std::string anchor;
    // Holds the key of a map until the value that follows it.
    std::optional<std::string> key;  // a map's key waiting for its value
    // Counts the nodes inside the frame, not the frame itself.
    std::size_t nodes = 0;           // inside it
  };

  // A missing anchor becomes the empty string, which finish treats as "no anchor".
  static std::string anchor_of(const yaml_char_t* anchor) {
    return anchor == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(anchor));
  }

  Error too_many(const yaml_mark_t& mark) const {
    return Error("YAML: aliases would copy more than " + std::to_string(limits_.max_alias_nodes) +
                 " values" + place(mark));
  }

  // A complete node of `nodes` nodes, added where it belongs; kept under its anchor, if it has
  // one, for the aliases that name it.
  std::optional<Error> finish(Value v, std::string anchor, std::size_t nodes) {
    if (!anchor.empty()) {
      // v is copied here, before it is moved below. A later anchor of the same name replaces the
      // earlier one for the aliases that follow.
      anchors_[anchor] = {v, nodes};
    }
    // With no open frame, the node is the document root, and done_ stops the reading loop in
    // parse.
    if (stack_.empty()) {
      root_ = std::move(v);
      done_ = true;
      return std::nullopt;
    }
    Frame& top = stack_.back();
    top.nodes += nodes;
    if (top.value.kind == Value::Kind::List) {
      top.value.items.push_back(std::move(v));
    } else if (!top.key) {
      // A map's events alternate key and value. A key that is not text (null, list or map) becomes
      // the empty string. Duplicate keys are all kept.
      top.key = v.kind == Value::Kind::Text ? std::move(v.text) : std::string();
    } else {
      top.value.members.push_back({std::move(*top.key), std::move(v)});
      top.key.reset();
    }
    return std::nullopt;
  }

  // A reference: the Limits must outlive the Builder, as they do in parse.
  const Limits& limits_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, std::pair<Value, std::size_t>> anchors_;
  std::size_t copied_ = 0;  // by aliases
  Value root_;
  bool done_ = false;
};

}  // namespace

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

const Value* Value::find(std::string_view key) const {
  if (kind != Kind::Map) return nullptr;
  // Searched from the back, so of duplicate keys the last one written wins.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

std::optional<std::string_view> Value::text_of(std::string_view key) const {
  const Value* v = find(key);
  // Null when the key is missing or its value is null, a list or a map.
  if (v == nullptr || v->kind != Kind::Text) return std::nullopt;
  return v->text;
}

Result<Value> parse(std::string_view text, const Limits& limits) {
  // The size is checked before libyaml sees any byte, so an oversized text costs nothing to
  // refuse.
  if (text.size() > limits.max_bytes)
    return Error("YAML: the text is " + megabytes(text.size()) + ", more than the " +
                 megabytes(limits.max_bytes) + " read");
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return Error("YAML: no memory for the reader");
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  Builder builder(limits);
  std::optional<Error> error;
  // Stops at the first error or once the root is complete, whichever comes first.
  while (!error && !builder.done()) {
    yaml_event_t event;
    if (yaml_parser_parse(&parser, &event) == 0) {
      std::string message = "YAML: ";
      // libyaml's problem and context strings describe the failure, and problem_mark locates it.
      message += parser.problem != nullptr ? parser.problem : "unreadable text";
      if (parser.context != nullptr) message += std::string(" ") + parser.context;
      error = Error(message + place(parser.problem_mark));
      break;
    }
    // The type is read before yaml_event_delete frees the event.
    const bool end = event.type == YAML_STREAM_END_EVENT;
    error = builder.take(event);
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  if (error) return std::move(*error);
  // On empty text or comments alone, no node is finished, and the default root is returned; the
  // tests show it is Null.
  return std::move(builder).take_root();
}

std::optional<std::string_view> front_matter(std::string_view text) {
  // A UTF-8 byte order mark before the opening line is skipped.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A line's content without its line break and trailing blanks.
  const auto line_at = [&](std::size_t at, std::size_t& next) {
    std::size_t end = text.find('\n', at);
    next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    return line;
  };
  std::size_t next = 0;
  // The very first line must be exactly "---"; "----" or text before it gives no front matter.
  if (line_at(0, next) != "---") return std::nullopt;
  const std::size_t start = next;
  for (std::size_t at = start; at < text.size();) {
    std::size_t after = 0;
    const std::string_view line = line_at(at, after);
    // The block runs from after the opening line up to the closing line, keeping its last line
    // break. For "---\ntitle: T\n---\n", start is 4, the closer is at 13, and the result is
    // "title: T\n".
    if (line == "---" || line == "...") return text.substr(start, at - start);
    at = after;
  }
  // A block that is never closed counts as no front matter.
  return std::nullopt;
}

}  // namespace orvel::yaml
