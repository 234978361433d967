// String sets and maps hashed with a per-process random seed, so that crafted input cannot
// force collisions. Lookups take std::string_view without building a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace orvel {

struct SeededHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view s) const noexcept;
};
using StringSet = std::unordered_set<std::string, SeededHash, std::equal_to<>>;
template <class V>
using StringMap = std::unordered_map<std::string, V, SeededHash, std::equal_to<>>;

// A 64-bit hash of a file's bytes handed over in pieces cut anywhere, keyed per process like
// SeededHash: the same bytes give the same value whatever the pieces, so that a file read again
// can be told to hold what it held without being parsed again.
class ContentHash {
 public:
  ContentHash();
  void feed(std::string_view bytes);
  [[nodiscard]] std::uint64_t finish() const;

 private:
  void block(const unsigned char* bytes);

  std::uint64_t lanes_[4];
  std::uint64_t length_ = 0;
  unsigned char held_[32] = {};  // the start of a block the pieces have not completed yet
  std::size_t held_size_ = 0;
};

}  // namespace orvel
