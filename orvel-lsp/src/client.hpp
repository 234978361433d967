// The handle for sending to the editor: notifications, replies and error replies, each one
// whole frame. Usable from any thread.
#pragma once

#include <functional>
#include <string_view>

#include "message.hpp"
#include "orvel/analysis/json_writer.hpp"
#include "transport.hpp"

namespace orvel::lsp {

using analysis::JsonWriter;

class Client {
 public:
  using WriteJson = std::function<void(JsonWriter&)>;

  explicit Client(ByteSink& sink) : writer_(sink) {}

  // A notification whose params `params` writes.
  void notify(std::string_view method, const WriteJson& params);
  // The reply to request `id` (JSON text) whose result `result` writes.
  void reply(std::string_view id, const WriteJson& result);
  void reply_error(std::string_view id, ErrorCode code, std::string_view message);

  // Whether the editor has stopped reading: nothing sent since then has arrived.
  [[nodiscard]] bool gone() const { return gone_; }

 private:
  void send(JsonWriter& message);
  // A response to request `id` whose `member` ("result" or "error") `value` writes.
  void answer(std::string_view id, std::string_view member, const WriteJson& value);

  FrameWriter writer_;
  std::atomic<bool> gone_ = false;
};

}  // namespace orvel::lsp
