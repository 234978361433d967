// Outgoing messages.
#include "client.hpp"

namespace orvel::lsp {
namespace {

// Each thread writes its messages into the storage of its previous one, up to this size: a
// change's diagnostics go into memory in use already, not into freshly faulted pages.
constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

std::string& kept_storage() {
  thread_local std::string storage;
  return storage;
}

}  // namespace

void Client::send(JsonWriter& message) {
  if (!writer_.write(message.str())) gone_ = true;
  std::string storage = message.take();
  if (storage.capacity() <= kKeptBytes) kept_storage() = std::move(storage);
}

void Client::notify(std::string_view method, const WriteJson& params) {
  JsonWriter w(std::move(kept_storage()));
  w.begin_object().key("jsonrpc").value("2.0").key("method").value(method).key("params");
  params(w);
  w.end_object();
  send(w);
}

void Client::answer(std::string_view id, std::string_view member, const WriteJson& value) {
  JsonWriter w(std::move(kept_storage()));
  w.begin_object().key("jsonrpc").value("2.0").key("id").raw(id).key(member);
  value(w);
  w.end_object();
  send(w);
}

void Client::reply(std::string_view id, const WriteJson& result) {
  answer(id, "result", result);
}

void Client::reply_error(std::string_view id, ErrorCode code, std::string_view message) {
  answer(id, "error", [&](JsonWriter& w) {
    w.begin_object().key("code").value(static_cast<int>(code)).key("message").value(message);
    w.end_object();
  });
}

}  // namespace orvel::lsp
