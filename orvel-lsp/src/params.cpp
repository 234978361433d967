// Decoding of the incoming parameters.
#include "params.hpp"

#include <cstdint>
#include <utility>

#include "orvel/analysis/uri.hpp"

namespace orvel::lsp {
using analysis::parse_document_uri;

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

bool decode(const JsonValue* params, InitializeParams& out) {
  simdjson::dom::object o;
  if (!get_object(params, o)) return false;
  bool extended = false;
  out.extended = o.at_key("initializationOptions").at_key("extended").get_bool().get(extended) ==
                     simdjson::SUCCESS &&
                 extended;
  return true;
}

bool decode(const JsonValue* params, WorkspaceSymbolParams& out) {
  simdjson::dom::object o;
  std::string_view query;
  if (!get_object(params, o) || !get_string(o, "query", query)) return false;
  out.query = query;
  return true;
}

bool decode(const JsonValue* params, CodeActionParams& out) {
  simdjson::dom::object o, doc, range, start, end;
  if (!get_object(params, o) || !get_text_document(o, doc, out.document) ||
      o.at_key("range").get_object().get(range) != simdjson::SUCCESS ||
      range.at_key("start").get_object().get(start) != simdjson::SUCCESS ||
      range.at_key("end").get_object().get(end) != simdjson::SUCCESS ||
      !get_u32(start, "line", out.range.start.line) ||
      !get_u32(start, "character", out.range.start.character) ||
      !get_u32(end, "line", out.range.end.line) ||
      !get_u32(end, "character", out.range.end.character))
    return false;
  out.only.clear();
  simdjson::dom::array only;
  if (o.at_key("context").at_key("only").get_array().get(only) == simdjson::SUCCESS) {
    for (JsonValue kind : only) {
      std::string_view k;
      if (kind.get_string().get(k) == simdjson::SUCCESS) out.only.emplace_back(k);
    }
  }
  return true;
}

bool decode(const JsonValue* params, ReferenceParams& out) {
  TextDocumentPositionParams at;
  if (!decode(params, at)) return false;
  out.document = std::move(at.document);
  out.position = at.position;
  bool include = false;
  out.include_declaration =
      params->at_key("context").at_key("includeDeclaration").get_bool().get(include) ==
          simdjson::SUCCESS &&
      include;
  return true;
}

bool decode(const JsonValue* params, RenameParams& out) {
  TextDocumentPositionParams at;
  std::string_view name;
  simdjson::dom::object o;
  if (!decode(params, at) || !get_object(params, o) || !get_string(o, "newName", name))
    return false;
  out.document = std::move(at.document);
  out.position = at.position;
  out.new_name = name;
  return true;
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
