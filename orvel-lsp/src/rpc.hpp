// JSON-RPC over the framed transport: classifying incoming messages, the queue fed by the
// reader thread (where cancellations are applied), the method table with the protocol's
// lifecycle rules, and the client handle for outgoing messages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "json_writer.hpp"
#include "orvel/hash.hpp"
#include "transport.hpp"

namespace orvel::lsp {

// JSON-RPC and protocol error codes.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
};

// One incoming message, parsed and classified.
struct Message {
  enum class Kind { Request, Notification, Response, Invalid, Unparsable };
  Kind kind = Kind::Unparsable;
  std::string id = "null";  // the request id as JSON text, echoed in the reply
  std::string method;
  std::optional<JsonValue> params;
  std::unique_ptr<JsonParser> parser;  // owns everything `params` points to
  bool cancelled = false;
};

[[nodiscard]] Message parse_message(const std::string& body);

// The handle for sending to the editor; usable from any thread.
class Client {
 public:
  explicit Client(int fd) : writer_(fd) {}
  // Sends a notification whose params `write_params` writes.
  void notify(std::string_view method, const std::function<void(JsonWriter&)>& write_params);
  // A reply is written in two steps: the handler writes its result into the writer that
  // begin_reply returns, and finish_reply sends it.
  [[nodiscard]] JsonWriter begin_reply(std::string_view id);
  void finish_reply(JsonWriter& reply);
  void reply_error(std::string_view id, int code, std::string_view message);

 private:
  FrameWriter writer_;
};

// Reads frames on a thread of its own and queues parsed messages for the serving thread.
// A $/cancelRequest marks the request it names while that request is still queued.
class Inbox {
 public:
  explicit Inbox(int fd);
  ~Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  // Starts the reader thread; throws std::system_error when it cannot.
  void start();
  // The next message, waiting for it; nothing at end of input.
  [[nodiscard]] std::optional<Message> pop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The method table and the lifecycle rules. Handlers run on the calling thread, one after
// another; the dispatcher decodes parameters and writes replies, and nothing here catches
// what a handler throws.
class Dispatcher {
 public:
  explicit Dispatcher(Client& client) : client_(client) {}

  // Handler: void(const Params&, JsonWriter& result).
  template <class Params, class Handler>
  void on_request(std::string method, Handler handler) {
    requests_[std::move(method)] = [h = std::move(handler)](const JsonValue* raw,
                                                            JsonWriter* result) {
      Params params;
      if (!decode(raw, params)) return false;
      h(params, *result);
      return true;
    };
  }

  // Handler: void(const Params&).
  template <class Params, class Handler>
  void on_notification(std::string method, Handler handler) {
    notifications_[std::move(method)] = [h = std::move(handler)](const JsonValue* raw,
                                                                 JsonWriter*) {
      Params params;
      if (!decode(raw, params)) return false;
      h(params);
      return true;
    };
  }

  // Handles one message; false once serving must end (exit).
  bool dispatch(Message& message);

 private:
  enum class State { Uninitialized, Initialized, ShutDown };
  // Decodes params and runs the handler; false when the params do not decode.
  using Entry = std::function<bool(const JsonValue*, JsonWriter*)>;

  void handle_request(Message& message);
  void handle_notification(Message& message);

  Client& client_;
  State state_ = State::Uninitialized;
  StringMap<Entry> requests_;
  StringMap<Entry> notifications_;
};

}  // namespace orvel::lsp
