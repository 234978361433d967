// SipHash-1-3 with a key drawn once per process.
#include "orvel/hash.hpp"

#include <cstdint>
#include <cstring>
#include <random>

namespace orvel {
namespace {

struct SipKey {
  std::uint64_t k0, k1;
};

SipKey process_key() {
  static const SipKey key = [] {
    std::random_device rd;
    const auto word = [&rd] { return (std::uint64_t{rd()} << 32) ^ rd(); };
    return SipKey{word(), word()};
  }();
  return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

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

}  // namespace

std::size_t SeededHash::operator()(std::string_view s) const noexcept {
  return static_cast<std::size_t>(siphash13(s, process_key()));
}

}  // namespace orvel
