// The Markdown model: the tree-sitter block and inline parsers, and the heading outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TSParser;

namespace orvel::md {

// One heading.
struct OutlineEntry {
  std::uint8_t level = 1;  // 1 to 6 (ATX), 1 or 2 (setext)
  std::string title;       // first line, markers and White_Space trimmed; may be empty
  std::size_t start = 0;   // byte offset of the heading node

  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// Throws std::runtime_error "{what}: ABI version {version} ..." unless the tree-sitter runtime
// this program is linked with accepts grammars of ABI `version`.
void check_abi_version(std::string_view what, std::uint32_t version);

// The pair of parsers. Move-only; one instance is never used by two callers at once.
class Md {
 public:
  // Throws std::runtime_error ("load markdown block grammar" / "load markdown inline grammar"
  // with the refused ABI version) when the runtime refuses a grammar.
  Md();
  ~Md();
  Md(Md&& other) noexcept;
  Md& operator=(Md&& other) noexcept;
  Md(const Md&) = delete;
  Md& operator=(const Md&) = delete;

  // The headings of `text`, in document order. Parses the whole text from scratch. Empty for a
  // text the runtime cannot address (4 GiB or more) or whose containers nest deeper than the
  // grammar can hold.
  [[nodiscard]] std::vector<OutlineEntry> outline(std::string_view text);

 private:
  struct ParserDelete {
    void operator()(TSParser* parser) const noexcept;
  };
  using Parser = std::unique_ptr<TSParser, ParserDelete>;

  Parser block_parser_;
  Parser inline_parser_;
};

}  // namespace orvel::md
