// String sets and maps hashed with a per-process random seed, so that crafted input cannot
// force collisions. Lookups take std::string_view without building a string.
#pragma once

#include <cstddef>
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

}  // namespace orvel
