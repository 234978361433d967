// Outgoing messages.
#include "client.hpp"

namespace orvel::lsp {

void Client::send(const JsonWriter& message) {
  if (!writer_.write(message.str())) gone_ = true;
}

void Client::notify(std::string_view method, const WriteJson& params) {
  JsonWriter w;
  w.begin_object().key("jsonrpc").value("2.0").key("method").value(method).key("params");
  params(w);
  w.end_object();
  send(w);
}

void Client::reply(std::string_view id, const WriteJson& result) {
  JsonWriter w;
  w.begin_object().key("jsonrpc").value("2.0").key("id").raw(id).key("result");
  result(w);
  w.end_object();
  send(w);
}

void Client::reply_error(std::string_view id, ErrorCode code, std::string_view message) {
  JsonWriter w;
  w.begin_object().key("jsonrpc").value("2.0").key("id").raw(id).key("error");
  w.begin_object().key("code").value(static_cast<int>(code)).key("message").value(message);
  w.end_object().end_object();
  send(w);
}

}  // namespace orvel::lsp
