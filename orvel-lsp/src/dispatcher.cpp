// Dispatching messages by kind, lifecycle state and method.
#include "dispatcher.hpp"

namespace orvel::lsp {

Reply::~Reply() {
  if (client_ != nullptr) cancelled_error();
}

void Reply::result(const Client::WriteJson& write) {
  if (Client* client = std::exchange(client_, nullptr)) client->reply(id_, write);
}

void Reply::error(ErrorCode code, std::string_view message) {
  if (Client* client = std::exchange(client_, nullptr)) client->reply_error(id_, code, message);
}

bool Dispatcher::dispatch(Message& m) {
  switch (m.kind) {
    case Message::Kind::Unparsable:
      client_.reply_error("null", ErrorCode::ParseError, "Parse error");
      return true;
    case Message::Kind::Invalid:
      client_.reply_error(m.id, ErrorCode::InvalidRequest, "Invalid request");
      return true;
    case Message::Kind::Response:
      return true;
    case Message::Kind::Notification:
      if (m.method == "exit") return false;
      handle_notification(m);
      return true;
    case Message::Kind::Request:
      handle_request(m);
      return true;
  }
  return true;
}

void Dispatcher::handle_request(Message& m) {
  Reply reply(client_, m.id, m.cancel);
  if (reply.cancelled()) return reply.cancelled_error();
  const bool is_initialize = m.method == "initialize";
  switch (state_) {
    case State::Uninitialized:
      if (!is_initialize)
        return reply.error(ErrorCode::ServerNotInitialized, "Server not initialized");
      break;
    case State::Initialized:
      if (is_initialize) return reply.error(ErrorCode::InvalidRequest, "Invalid request");
      break;
    case State::ShutDown:
      return reply.error(ErrorCode::InvalidRequest, "Invalid request");
  }
  const auto entry = requests_.find(m.method);
  if (entry == requests_.end() || (!extended_enabled_ && extended_.contains(m.method)))
    return reply.error(ErrorCode::MethodNotFound, "Method not found");

  const JsonValue* params = m.params ? &*m.params : nullptr;
  if (!entry->second(params, reply)) return reply.error(ErrorCode::InvalidParams, "Invalid params");
  if (is_initialize) state_ = State::Initialized;
  if (m.method == "shutdown") state_ = State::ShutDown;
}

void Dispatcher::handle_notification(const Message& m) {
  if (state_ != State::Initialized) return;  // before initialize and after shutdown: dropped
  const auto entry = notifications_.find(m.method);
  if (entry == notifications_.end()) return;
  const JsonValue* params = m.params ? &*m.params : nullptr;
  entry->second(params);  // undecodable params: dropped
}

}  // namespace orvel::lsp
