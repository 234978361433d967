// SipHash-1-3 with a key drawn once per process.
#include "orvel/hash.hpp"

#include <algorithm>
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

// Four lanes of a multiply-rotate round over 32-byte blocks (several gigabytes a second), then
// the tail, the length and a final mix of the lanes.
namespace {
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t round_of(std::uint64_t lane, std::uint64_t word) {
  return rotl(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t avalanche(std::uint64_t h) {
  h ^= h >> 33, h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33, h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}
}  // namespace

ContentHash::ContentHash() {
  const SipKey key = process_key();
  lanes_[0] = key.k0 + kPrime1, lanes_[1] = key.k1 + kPrime2, lanes_[2] = key.k0 ^ kPrime2,
  lanes_[3] = key.k1 - kPrime1;
}

void ContentHash::block(const unsigned char* bytes) {
  for (int lane = 0; lane < 4; ++lane) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 8 * lane, 8);
    lanes_[lane] = round_of(lanes_[lane], word);
  }
}

void ContentHash::feed(std::string_view bytes) {
  length_ += bytes.size();
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  if (held_size_ > 0) {
    const std::size_t more = std::min(left, sizeof held_ - held_size_);
    std::memcpy(held_ + held_size_, at, more);
    held_size_ += more, at += more, left -= more;
    if (held_size_ < sizeof held_) return;
    block(held_);
    held_size_ = 0;
  }
  for (; left >= sizeof held_; at += sizeof held_, left -= sizeof held_) block(at);
  std::memcpy(held_, at, left);
  held_size_ = left;
}

std::uint64_t ContentHash::finish() const {
  std::uint64_t h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) +
                    rotl(lanes_[3], 18) + length_ * kPrime1;
  for (std::size_t i = 0; i < held_size_; ++i) h = round_of(h, held_[i] + (std::uint64_t{i} << 8));
  return avalanche(h);
}

}  // namespace orvel
