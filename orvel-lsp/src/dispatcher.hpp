// The method table and the protocol's lifecycle rules: which requests are answered in which
// state, the error answers, parameter decoding, and one reply per request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "client.hpp"
#include "message.hpp"
#include "orvel/hash.hpp"

namespace orvel::lsp {

// The one answer to one request. A handler that answers later takes it along; it may answer
// from any thread. One dropped without an answer (the server stopping) answers as cancelled.
class Reply {
 public:
  Reply(Client& client, std::string id, std::shared_ptr<CancelFlag> cancel)
      : client_(&client), id_(std::move(id)), cancel_(std::move(cancel)) {}
  Reply(Reply&& other) noexcept
      : client_(std::exchange(other.client_, nullptr)),
        id_(std::move(other.id_)),
        cancel_(std::move(other.cancel_)) {}
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  // Set once the client has cancelled the request; a parse can watch it, and the server can
  // set it to stop the work when it stops itself.
  [[nodiscard]] CancelFlag* cancel_flag() const { return cancel_.get(); }
  [[nodiscard]] bool cancelled() const { return cancel_ && cancel_->load() != 0; }

  void result(const Client::WriteJson& write);
  void error(ErrorCode code, std::string_view message);
  void cancelled_error() { error(ErrorCode::RequestCancelled, "Request cancelled"); }

 private:
  Client* client_;  // null once answered
  std::string id_;
  std::shared_ptr<CancelFlag> cancel_;
};

// Handlers run on the serving thread, one after another, in arrival order. The dispatcher
// decodes parameters (decode() overloads found with the Params type) and writes replies
// (write_json() overloads found with the result type); nothing here catches what a handler
// throws.
class Dispatcher {
 public:
  explicit Dispatcher(Client& client) : client_(client) {}

  // Handler: Result(const Params&); the result is written as the reply.
  template <class Params, class Handler>
  void on_request(std::string method, Handler handler) {
    requests_[std::move(method)] = [h = std::move(handler)](const JsonValue* raw, Reply& reply) {
      Params params;
      if (!decode(raw, params)) return false;
      const auto result = h(params);
      reply.result([&](JsonWriter& w) { write_json(w, result); });
      return true;
    };
  }

  // Handler: void(const Params&, Reply), answering through the Reply, now or later.
  template <class Params, class Handler>
  void on_deferred_request(std::string method, Handler handler) {
    requests_[std::move(method)] = [h = std::move(handler)](const JsonValue* raw, Reply& reply) {
      Params params;
      if (!decode(raw, params)) return false;
      h(params, std::move(reply));
      return true;
    };
  }

  // Handler: void(const Params&). Parameters that do not decode drop the notification.
  template <class Params, class Handler>
  void on_notification(std::string method, Handler handler) {
    notifications_[std::move(method)] = [h = std::move(handler)](const JsonValue* raw) {
      Params params;
      if (!decode(raw, params)) return false;
      h(params);
      return true;
    };
  }

  // Methods beyond the fixed set, answered only once enable_extended() was called (by the
  // initialize handler, when the editor asks for them); until then they are unknown methods.
  template <class Params, class Handler>
  void on_extended_request(std::string method, Handler handler) {
    on_request<Params>(method, std::move(handler));
    extended_.insert(std::move(method));
  }
  template <class Params, class Handler>
  void on_extended_deferred_request(std::string method, Handler handler) {
    on_deferred_request<Params>(method, std::move(handler));
    extended_.insert(std::move(method));
  }
  void enable_extended() { extended_enabled_ = true; }

  // Handles one message; false once serving must end (exit).
  bool dispatch(Message& message);

 private:
  enum class State { Uninitialized, Initialized, ShutDown };
  // Each decodes the params and runs the handler; false when the params do not decode.
  using RequestEntry = std::function<bool(const JsonValue*, Reply&)>;
  using NotificationEntry = std::function<bool(const JsonValue*)>;

  void handle_request(Message& message);
  void handle_notification(const Message& message);

  Client& client_;
  State state_ = State::Uninitialized;
  StringMap<RequestEntry> requests_;
  StringMap<NotificationEntry> notifications_;
  StringSet extended_;
  bool extended_enabled_ = false;
};

}  // namespace orvel::lsp
