// One incoming JSON-RPC message, parsed and classified.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"

namespace orvel::lsp {

// JSON-RPC and protocol error codes.
enum class ErrorCode : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  ServerNotInitialized = -32002,
  RequestCancelled = -32800,
  RequestFailed = -32803,
};

// Set when the client cancels a request; the parser's cancellation flag has this type.
using CancelFlag = std::atomic<std::size_t>;

struct Message {
  enum class Kind { Request, Notification, Response, Invalid, Unparsable };
  Kind kind = Kind::Unparsable;
  std::string id = "null";  // the request id as JSON text, echoed in the reply
  std::string method;
  std::optional<JsonValue> params;
  std::unique_ptr<JsonParser> parser;  // owns everything `params` points to
  std::size_t size = 0;                // bytes of the frame's body
  std::shared_ptr<CancelFlag> cancel;  // requests only: set by $/cancelRequest

  [[nodiscard]] bool cancelled() const { return cancel && cancel->load() != 0; }
};

// Parses and classifies one frame's body. Never fails: a body that is not JSON is Unparsable,
// JSON that is no JSON-RPC message is Invalid.
[[nodiscard]] Message parse_message(const std::string& body);

// The request id that a $/cancelRequest message names, as JSON text; nothing when it names none.
[[nodiscard]] std::optional<std::string> cancelled_id(const Message& cancel);

}  // namespace orvel::lsp
