// Registration of the implemented methods, their handlers, and the serving loop.
#include "server.hpp"

#include <stdexcept>
#include <system_error>

#include "completion.hpp"
#include "definition.hpp"
#include "diagnostics.hpp"
#include "protocol.hpp"
#include "symbols.hpp"

namespace orvel::lsp {

Text get_document(const ServerState& state, std::string_view uri) {
  return state.documents.get(uri);
}

namespace {

void register_methods(Dispatcher& d, ServerState& s) {
  // clang-format off
  d.on_request<ObjectParams>("initialize", [](const ObjectParams&, JsonWriter& result) {
    write_initialize_result(result);
  });
  d.on_notification<NoParams>("initialized", [&s](const NoParams&) {
    s.client.notify("window/logMessage", [](JsonWriter& w) { write_log_message(w, 3, "orvel-lsp ready"); });
  });
  d.on_request<NoParams>("shutdown", [](const NoParams&, JsonWriter& result) { result.null(); });

  d.on_notification<DidOpenParams>("textDocument/didOpen", [&s](const DidOpenParams& p) {
    auto text = std::make_shared<const std::string>(p.text);
    s.documents.put(p.uri, text);
    analyze_document(s, p.uri, *text);
  });
  d.on_notification<DidChangeParams>("textDocument/didChange", [&s](const DidChangeParams& p) {
    if (!p.text) return;  // no content change: nothing to store or analyse
    auto text = std::make_shared<const std::string>(*p.text);
    s.documents.put(p.uri, text);
    analyze_document(s, p.uri, *text);
  });
  d.on_notification<DocumentParams>("textDocument/didClose", [&s](const DocumentParams& p) {
    s.documents.erase(p.uri);
    publish_diagnostics(s, p.uri, {});
  });

  d.on_request<TextDocumentPositionParams>("textDocument/completion",
      [&s](const TextDocumentPositionParams& p, JsonWriter& result) {
    const auto text = get_document(s, p.uri);
    write_json(result, text ? complete(*text, p.uri, p.position) : std::nullopt);
  });
  d.on_request<TextDocumentPositionParams>("textDocument/definition",
      [&s](const TextDocumentPositionParams& p, JsonWriter& result) {
    const auto text = get_document(s, p.uri);
    write_json(result, text ? find_definition(*text, p.uri, p.position) : std::nullopt);
  });
  d.on_request<DocumentParams>("textDocument/documentSymbol",
      [&s](const DocumentParams& p, JsonWriter& result) {
    const auto text = get_document(s, p.uri);
    write_json(result, text ? std::optional(document_symbols(*text)) : std::nullopt);
  });
  // clang-format on
}

}  // namespace

int serve(int in_fd, int out_fd) {
  Client client(out_fd);
  ServerState state{client, {}};
  Dispatcher dispatcher(client);
  register_methods(dispatcher, state);

  Inbox inbox(in_fd);
  try {
    inbox.start();
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("Failed building the Runtime: ") + e.what());
  }
  while (auto message = inbox.pop())
    if (!dispatcher.dispatch(*message)) break;
  return 0;
}

}  // namespace orvel::lsp
