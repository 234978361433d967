// Encoding and decoding of the protocol's values.
#include "orvel/analysis/protocol_json.hpp"

#include <algorithm>
#include <charconv>

#include "orvel/command_line.hpp"

namespace orvel::analysis {
namespace {

// Positions and ranges are most of what a large document's diagnostics and symbols hold: each
// is composed in a small buffer and written at once.
constexpr std::size_t kPositionBytes = 48;  // {"line":4294967295,"character":4294967295}

char* put(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

char* put_position(char* out, const Position& p) {
  out = put(out, R"({"line":)");
  out = std::to_chars(out, out + 10, p.line).ptr;
  out = put(out, R"(,"character":)");
  out = std::to_chars(out, out + 10, p.character).ptr;
  *out++ = '}';
  return out;
}

}  // namespace

void write_json(JsonWriter& w, const Position& p) {
  char buf[kPositionBytes];
  w.raw(std::string_view(buf, static_cast<std::size_t>(put_position(buf, p) - buf)));
}

void write_json(JsonWriter& w, const Range& r) {
  char buf[2 * kPositionBytes + 16];
  char* out = put(buf, R"({"start":)");
  out = put_position(out, r.start);
  out = put(out, R"(,"end":)");
  out = put_position(out, r.end);
  *out++ = '}';
  w.raw(std::string_view(buf, static_cast<std::size_t>(out - buf)));
}

void write_json(JsonWriter& w, const Location& l) {
  w.begin_object().key("uri").value(l.uri).key("range");
  write_json(w, l.range);
  w.end_object();
}

void write_json(JsonWriter& w, const Diagnostic& d) {
  w.begin_object().key("range");
  write_json(w, d.range);
  w.key("severity").value(static_cast<int>(d.severity));
  if (!d.code.empty()) w.key("code").value(d.code);
  w.key("source").value("orvel");
  w.key("message").value(d.message).end_object();
}

void write_json(JsonWriter& w, const CompletionItem& c) {
  w.begin_object().key("label").value(c.label);
  w.key("kind").value(static_cast<int>(CompletionItemKind::Reference));
  w.key("detail").value(c.detail).key("textEdit").begin_object().key("range");
  write_json(w, c.textEdit.range);
  w.key("newText").value(c.textEdit.newText).end_object().end_object();
}

void write_json(JsonWriter& w, const DocumentSymbol& s) {
  w.begin_object().key("name").value(s.name).key("detail").value(s.detail);
  w.key("kind").value(static_cast<int>(SymbolKind::String)).key("range");
  write_json(w, s.range);
  w.key("selectionRange");
  write_json(w, s.selectionRange);
  w.end_object();
}

void write_json(JsonWriter& w, const PublishDiagnosticsParams& p) {
  w.begin_object().key("uri").value(p.uri).key("diagnostics");
  write_json(w, p.diagnostics);
  w.end_object();
}

void write_json(JsonWriter& w, const LogMessageParams& p) {
  w.begin_object().key("type").value(static_cast<int>(p.type));
  w.key("message").value(p.message).end_object();
}

void write_json(JsonWriter& w, const InitializeResult& r) {
  w.begin_object().key("capabilities").begin_object();
  w.key("textDocumentSync").value(static_cast<int>(TextDocumentSyncKind::Full));
  w.key("completionProvider").begin_object();
  w.key("triggerCharacters").begin_array().value("@").end_array().end_object();
  w.key("definitionProvider").value(true);
  w.key("documentSymbolProvider").value(true);
  if (r.more_capabilities != nullptr) r.more_capabilities(w);
  w.end_object();
  w.key("serverInfo").begin_object().key("name").value("orvel-lsp");
  w.key("version").value(cli::version()).end_object();
  w.end_object();
}

void write_json(JsonWriter& w, const NullResult&) {
  w.null();
}

}  // namespace orvel::analysis
