// The floor the server is measured against: a server that reads each message with the same
// framing and JSON parse and answers with nothing more than the protocol needs: an empty
// publishDiagnostics for an opened or changed document, an empty list for any other request.
#include <string>
#include <string_view>

#include "message.hpp"
#include "orvel/analysis/json_writer.hpp"
#include "transport.hpp"

namespace {

using namespace orvel::lsp;
using namespace orvel::analysis;

std::string_view document_uri(const Message& m) {
  simdjson::dom::object params, document;
  std::string_view uri;
  if (!m.params || m.params->get_object().get(params) != simdjson::SUCCESS ||
      params.at_key("textDocument").get_object().get(document) != simdjson::SUCCESS ||
      document.at_key("uri").get_string().get(uri) != simdjson::SUCCESS)
    return {};
  return uri;
}

}  // namespace

int main() {
  orvel::platform::prepare_standard_streams();
  FdSource in(orvel::platform::kStandardInput);
  FdSink out(orvel::platform::kStandardOutput);
  FrameReader reader(in);
  FrameWriter writer(out);
  while (auto body = reader.next()) {
    const Message m = parse_message(*body);
    JsonWriter w;
    w.begin_object().key("jsonrpc").value("2.0");
    if (m.kind == Message::Kind::Request) {
      w.key("id").raw(m.id).key("result");
      if (m.method == "initialize") {
        w.begin_object().key("capabilities").begin_object().end_object().end_object();
      } else if (m.method == "shutdown") {
        w.null();
      } else {
        w.begin_array().end_array();
      }
    } else if (m.method == "initialized") {
      w.key("method").value("window/logMessage").key("params").begin_object();
      w.key("type").value(3).key("message").value("floor ready").end_object();
    } else if (m.method == "textDocument/didOpen" || m.method == "textDocument/didChange") {
      w.key("method").value("textDocument/publishDiagnostics").key("params").begin_object();
      w.key("uri").value(document_uri(m)).key("diagnostics").begin_array().end_array();
      w.end_object();
    } else if (m.method == "exit") {
      return 0;
    } else {
      continue;
    }
    w.end_object();
    if (!writer.write(w.take())) return 0;
  }
  return 0;
}
