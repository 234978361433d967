// Classifying incoming messages.
#include "message.hpp"

#include "orvel/analysis/json_writer.hpp"

namespace orvel::lsp {
using analysis::JsonWriter;

namespace {

// A request id as JSON text, when it is an integer or a string.
std::optional<std::string> id_text(JsonValue id) {
  JsonWriter w;
  if (id.is_string()) {
    w.value(std::string_view(id.get_string().value_unsafe()));
  } else if (id.is_int64()) {
    w.value(id.get_int64().value_unsafe());
  } else if (id.is_uint64()) {
    w.value(id.get_uint64().value_unsafe());
  } else {
    return std::nullopt;
  }
  return w.take();
}

}  // namespace

Message parse_message(const std::string& body) {
  Message m;
  m.size = body.size();
  m.parser = std::make_unique<JsonParser>();
  JsonValue root;
  // A body with the transport's spare capacity is parsed in place; any other is copied first.
  if (m.parser->parse(body).get(root) != simdjson::SUCCESS) return m;  // Unparsable

  m.kind = Message::Kind::Invalid;
  simdjson::dom::object o;
  if (root.get_object().get(o) != simdjson::SUCCESS) return m;

  // The id is echoed as it came, an integer or a string; anything else makes no valid request.
  JsonValue id;
  const bool has_id = o.at_key("id").get(id) == simdjson::SUCCESS;
  bool id_ok = false;
  if (has_id) {
    if (auto text = id_text(id)) {
      m.id = std::move(*text);
      id_ok = true;
    }
  }

  std::string_view version;
  if (o.at_key("jsonrpc").get_string().get(version) != simdjson::SUCCESS || version != "2.0")
    return m;

  JsonValue method;
  if (o.at_key("method").get(method) != simdjson::SUCCESS) {
    // A reply to a request of ours; this server sends none, so it is dropped.
    if (has_id && (o.at_key("result").error() == simdjson::SUCCESS ||
                   o.at_key("error").error() == simdjson::SUCCESS))
      m.kind = Message::Kind::Response;
    return m;
  }
  std::string_view name;
  if (method.get_string().get(name) != simdjson::SUCCESS) return m;
  if (has_id && !id_ok) return m;
  m.method = name;

  JsonValue params;
  if (o.at_key("params").get(params) == simdjson::SUCCESS) m.params = params;
  m.kind = has_id ? Message::Kind::Request : Message::Kind::Notification;
  if (has_id) m.cancel = std::make_shared<CancelFlag>(0);
  return m;
}

std::optional<std::string> cancelled_id(const Message& cancel) {
  simdjson::dom::object o;
  JsonValue id;
  if (!cancel.params || cancel.params->get_object().get(o) != simdjson::SUCCESS ||
      o.at_key("id").get(id) != simdjson::SUCCESS)
    return std::nullopt;
  return id_text(id);
}

}  // namespace orvel::lsp
