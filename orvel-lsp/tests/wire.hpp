// In-process test fixtures for the protocol layer: a byte source that hands out a stream in
// chosen pieces, a sink that collects what the server writes, a whole session served in
// process, and positions marked with ^ in test texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/positions.hpp"
#include "transport.hpp"

namespace orvel::lsp::test {

using analysis::Position;

using Json = nlohmann::json;

// Hands out `data` in pieces of the given sizes (the last size repeating), then ends.
class PiecewiseSource : public ByteSource {
 public:
  PiecewiseSource(std::string data, std::vector<std::size_t> pieces)
      : data_(std::move(data)), pieces_(std::move(pieces)) {}

  std::size_t read_some(char* buffer, std::size_t size) override {
    const std::size_t at = at_;
    if (interrupted_ || at == data_.size()) return 0;
    const std::size_t piece = pieces_[std::min(next_, pieces_.size() - 1)];
    ++next_;
    const std::size_t n = std::min({size, piece, data_.size() - at});
    std::copy_n(data_.data() + at, n, buffer);
    at_ = at + n;
    return n;
  }
  void interrupt() override { interrupted_ = true; }
  // How many bytes have been read so far.
  std::size_t handed_out() const { return at_; }

 private:
  std::string data_;
  std::vector<std::size_t> pieces_;
  std::size_t next_ = 0;
  std::atomic<std::size_t> at_ = 0;
  std::atomic<bool> interrupted_ = false;
};

// Hands out `first`, then waits until open() before handing out `second`, then ends.
class GatedSource : public ByteSource {
 public:
  GatedSource(std::string first, std::string second)
      : first_(std::move(first)), second_(std::move(second)) {}

  std::size_t read_some(char* buffer, std::size_t size) override {
    std::unique_lock lock(mutex_);
    std::string* part = !first_.empty() ? &first_ : nullptr;
    if (part == nullptr) {
      changed_.wait(lock, [&] { return open_ || interrupted_; });
      if (interrupted_ || second_.empty()) return 0;
      part = &second_;
    }
    const std::size_t n = std::min(size, part->size());
    std::copy_n(part->data(), n, buffer);
    part->erase(0, n);
    return n;
  }
  void interrupt() override {
    const std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string first_, second_;
  bool open_ = false, interrupted_ = false;
};

// Collects the bodies of the frames written to it; `fail_after` frames, it reports the peer
// gone.
class CollectingSink : public ByteSink {
 public:
  explicit CollectingSink(std::size_t fail_after = SIZE_MAX) : fail_after_(fail_after) {}

  bool write_all(std::string_view header, std::string_view body) override {
    const std::lock_guard lock(mutex_);
    if (bodies_.size() >= fail_after_) return false;
    EXPECT_EQ(header, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    bodies_.emplace_back(body);
    return true;
  }
  std::vector<Json> messages() const {
    const std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const std::string& b : bodies_) out.push_back(Json::parse(b));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::size_t fail_after_;
};

inline std::string frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

inline Json request(int id, std::string_view method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

inline Json notification(std::string_view method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The start of every session: initialize (id 0) and initialized.
inline std::vector<Json> handshake() {
  return {request(0, "initialize", {{"capabilities", Json::object()}}),
          notification("initialized")};
}

// A text with positions marked by ^: the text without the marks, and each mark's position.
struct Marked {
  std::string text;
  std::vector<Position> points;
};

inline Marked marked(std::string_view source) {
  Marked m;
  Position at;
  for (const char c : source) {
    if (c == '^') {
      m.points.push_back(at);
      continue;
    }
    m.text += c;
    if (c == '\n') {
      ++at.line;
      at.character = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      at.character += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
    }
  }
  return m;
}

inline Json position_json(Position p) {
  return {{"line", p.line}, {"character", p.character}};
}

}  // namespace orvel::lsp::test
