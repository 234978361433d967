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
  // Returns the end of what was written, for chaining.
  return std::copy(text.begin(), text.end(), out);
}

char* put_position(char* out, const Position& p) {
  out = put(out, R"({"line":)");
  // Each number gets up to ten characters, enough for the largest value the buffer's comment
  // shows, making the object at most 42 bytes.
  out = std::to_chars(out, out + 10, p.line).ptr;
  out = put(out, R"(,"character":)");
  out = std::to_chars(out, out + 10, p.character).ptr;
  *out++ = '}';
  return out;
}

}  // namespace

void write_json(JsonWriter& w, const Position& p) {
  char buf[kPositionBytes];
  // Written as raw text, so the writer adds only its separator.
  w.raw(std::string_view(buf, static_cast<std::size_t>(put_position(buf, p) - buf)));
}

void write_json(JsonWriter& w, const Range& r) {
  // The fixed parts take 17 bytes and each position at most 42, which is 101 in all.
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
  // Severity is written as its number, a code only when non-empty, and the source is always
  // "orvel".
  w.key("severity").value(static_cast<int>(d.severity));
  if (!d.code.empty()) w.key("code").value(d.code);
  w.key("source").value("orvel");
  w.key("message").value(d.message).end_object();
}

void write_json(JsonWriter& w, const TextEdit& e) {
  w.begin_object().key("range");
  write_json(w, e.range);
  w.key("newText").value(e.newText).end_object();
}

void write_json(JsonWriter& w, const CompletionItem& c) {
  w.begin_object().key("label").value(c.label);
  // The kind is always Reference; labelDetails appears only with a description, and sortText and
  // filterText only when set.
  w.key("kind").value(static_cast<int>(CompletionItemKind::Reference));
  w.key("detail").value(c.detail);
  if (!c.description.empty())
    w.key("labelDetails").begin_object().key("description").value(c.description).end_object();
  if (c.sortText) w.key("sortText").value(*c.sortText);
  if (c.filterText) w.key("filterText").value(*c.filterText);
  w.key("textEdit");
  write_json(w, c.textEdit);
  w.end_object();
}

void write_json(JsonWriter& w, const CompletionList& l) {
  w.begin_object().key("isIncomplete").value(l.isIncomplete).key("items");
  write_json(w, l.items);
  w.end_object();
}

void write_json(JsonWriter& w, const SymbolInformation& s) {
  w.begin_object().key("name").value(s.name).key("kind").value(static_cast<int>(s.kind));
  // The uri and range are nested as a location object, followed by containerName.
  w.key("location").begin_object().key("uri").value(s.uri).key("range");
  write_json(w, s.range);
  w.end_object().key("containerName").value(s.containerName).end_object();
}

void write_json(JsonWriter& w, const Hover& h) {
  // Hover contents are always marked as markdown.
  w.begin_object().key("contents").begin_object().key("kind").value("markdown");
  w.key("value").value(h.markdown).end_object().key("range");
  write_json(w, h.range);
  w.end_object();
}

void write_json(JsonWriter& w, const WorkspaceEdit& e) {
  w.begin_object().key("changes").begin_object();
  // One member per uri, holding that uri's edit array.
  for (const auto& [uri, edits] : e.changes) {
    w.key(uri);
    write_json(w, edits);
  }
  w.end_object().end_object();
}

void write_json(JsonWriter& w, const PrepareRenameResult& r) {
  w.begin_object().key("range");
  write_json(w, r.range);
  w.key("placeholder").value(r.placeholder).end_object();
}

void write_json(JsonWriter& w, const CodeAction& a) {
  w.begin_object().key("title").value(a.title).key("kind").value(a.kind);
  // An attached diagnostic is sent as a one-element array, and isPreferred is written only when
  // true.
  if (a.diagnostic) {
    w.key("diagnostics").begin_array();
    write_json(w, *a.diagnostic);
    w.end_array();
  }
  if (a.isPreferred) w.key("isPreferred").value(true);
  w.key("edit");
  write_json(w, a.edit);
  w.end_object();
}

void write_json(JsonWriter& w, const WordCount& c) {
  w.begin_object().key("chapter").value(c.chapter).key("manuscript").value(c.manuscript);
  w.key("target");
  // A missing target is written as null, so the member is always present.
  if (c.target) {
    w.value(*c.target);
  } else {
    w.null();
  }
  w.end_object();
}

void write_json(JsonWriter& w, const DocumentSymbol& s) {
  w.begin_object().key("name").value(s.name).key("detail").value(s.detail);
  // Every document symbol has kind String.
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
  // Documents sync in full and completion triggers on "@"; definition and document symbols are
  // always offered, the other providers only when extended is set.
  w.key("textDocumentSync").value(static_cast<int>(TextDocumentSyncKind::Full));
  w.key("completionProvider").begin_object();
  w.key("triggerCharacters").begin_array().value("@").end_array().end_object();
  w.key("definitionProvider").value(true);
  w.key("documentSymbolProvider").value(true);
  if (r.extended) {
    w.key("hoverProvider").value(true);
    w.key("workspaceSymbolProvider").value(true);
    w.key("referencesProvider").value(true);
    w.key("renameProvider").begin_object().key("prepareProvider").value(true).end_object();
    w.key("codeActionProvider").begin_object().key("codeActionKinds").begin_array();
    // Quick fixes and a fix-all source action are the offered code action kinds.
    w.value("quickfix").value("source.fixAll.orvel").end_array().end_object();
  }
  w.end_object();
  w.key("serverInfo").begin_object().key("name").value("orvel-lsp");
  w.key("version").value(cli::version()).end_object();
  w.end_object();
}

void write_json(JsonWriter& w, const NullResult&) {
  // A null result is the JSON literal null.
  w.null();
}

}  // namespace orvel::analysis
