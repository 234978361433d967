// Encoding and decoding of the protocol's values.
#include "orvel/protocol_json.hpp"

#include <algorithm>
#include <charconv>

#include "orvel/command_line.hpp"
#include "orvel/uri.hpp"

namespace orvel::lsp {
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
  w.key("severity").value(static_cast<int>(d.severity)).key("source").value("orvel");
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

void write_json(JsonWriter& w, const InitializeResult&) {
  w.begin_object().key("capabilities").begin_object();
  w.key("textDocumentSync").value(static_cast<int>(TextDocumentSyncKind::Full));
  w.key("completionProvider").begin_object();
  w.key("triggerCharacters").begin_array().value("@").end_array().end_object();
  w.key("definitionProvider").value(true);
  w.key("documentSymbolProvider").value(true);
  w.end_object();
  w.key("serverInfo").begin_object().key("name").value("orvel-lsp");
  w.key("version").value(cli::version()).end_object();
  w.end_object();
}

void write_json(JsonWriter& w, const NullResult&) {
  w.null();
}

namespace {

bool get_object(const JsonValue* v, simdjson::dom::object& out) {
  return v != nullptr && v->get_object().get(out) == simdjson::SUCCESS;
}

bool get_string(simdjson::dom::object o, const char* key, std::string_view& out) {
  return o.at_key(key).get_string().get(out) == simdjson::SUCCESS;
}

bool get_u32(simdjson::dom::object o, const char* key, std::uint32_t& out) {
  std::uint64_t n = 0;
  if (o.at_key(key).get_uint64().get(n) != simdjson::SUCCESS || n > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(n);
  return true;
}

// params.textDocument, and its uri parsed and normalised.
bool get_text_document(simdjson::dom::object params, simdjson::dom::object& doc, DocumentUri& out) {
  std::string_view uri;
  if (params.at_key("textDocument").get_object().get(doc) != simdjson::SUCCESS ||
      !get_string(doc, "uri", uri))
    return false;
  auto parsed = parse_document_uri(uri);
  if (!parsed) return false;
  out = std::move(*parsed);
  return true;
}

}  // namespace

bool decode(const JsonValue* params, ObjectParams&) {
  simdjson::dom::object o;
  return get_object(params, o);
}

bool decode(const JsonValue* params, NoParams&) {
  return params == nullptr || params->is_null() || params->is_object();
}

bool decode(const JsonValue* params, DidOpenParams& out) {
  simdjson::dom::object o, doc;
  return get_object(params, o) && get_text_document(o, doc, out.document) &&
         get_string(doc, "text", out.text);
}

bool decode(const JsonValue* params, DidChangeParams& out) {
  simdjson::dom::object o, doc;
  simdjson::dom::array changes;
  if (!get_object(params, o) || !get_text_document(o, doc, out.document) ||
      o.at_key("contentChanges").get_array().get(changes) != simdjson::SUCCESS)
    return false;
  out.text.reset();
  for (JsonValue change : changes) {
    simdjson::dom::object c;
    std::string_view text;
    if (change.get_object().get(c) != simdjson::SUCCESS || !get_string(c, "text", text))
      return false;
    out.text = text;
  }
  return true;
}

bool decode(const JsonValue* params, DocumentParams& out) {
  simdjson::dom::object o, doc;
  return get_object(params, o) && get_text_document(o, doc, out.document);
}

bool decode(const JsonValue* params, TextDocumentPositionParams& out) {
  simdjson::dom::object o, doc, pos;
  return get_object(params, o) && get_text_document(o, doc, out.document) &&
         o.at_key("position").get_object().get(pos) == simdjson::SUCCESS &&
         get_u32(pos, "line", out.position.line) &&
         get_u32(pos, "character", out.position.character);
}

}  // namespace orvel::lsp
