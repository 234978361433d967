// The protocol's messages as this server reads and writes them: plain structs, their decoding
// from incoming JSON and their encoding into outgoing JSON. No server logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_writer.hpp"
#include "positions.hpp"

namespace orvel::lsp {

// ---- Outgoing ----

struct Range {
  Position start;
  Position end;

  friend bool operator==(const Range&, const Range&) = default;
};

struct Location {
  std::string uri;
  Range range;
};

struct Diagnostic {
  Range range;
  int severity = 0;
  std::string message;  // the source is always "orvel"
};

struct TextEdit {
  Range range;
  std::string newText;  // NOLINT: wire name
};

struct CompletionItem {
  std::string label;
  std::string detail;   // written even when empty
  TextEdit textEdit;    // NOLINT: wire name
};

struct DocumentSymbol {
  std::string name;
  std::string detail;
  Range range;
  Range selectionRange;  // NOLINT: wire name
};

void write_json(JsonWriter& w, const Position& p);
void write_json(JsonWriter& w, const Range& r);
void write_json(JsonWriter& w, const Location& l);
void write_json(JsonWriter& w, const Diagnostic& d);
void write_json(JsonWriter& w, const CompletionItem& c);
void write_json(JsonWriter& w, const DocumentSymbol& s);

template <class T>
void write_json(JsonWriter& w, const std::vector<T>& items) {
  w.begin_array();
  for (const T& item : items) write_json(w, item);
  w.end_array();
}

// A nullable result: null, or the value.
template <class T>
void write_json(JsonWriter& w, const std::optional<T>& v) {
  if (v) {
    write_json(w, *v);
  } else {
    w.null();
  }
}

// The fixed answer to initialize.
void write_initialize_result(JsonWriter& w);
// textDocument/publishDiagnostics parameters; `version` is never sent.
void write_publish_diagnostics(JsonWriter& w, std::string_view uri,
                               const std::vector<Diagnostic>& diagnostics);
// window/logMessage parameters.
void write_log_message(JsonWriter& w, int type, std::string_view message);

// ---- Incoming ----
// Each decoder reads the members this server uses, with their protocol types, and fails when
// one is missing or of another type. Views point into the message and live as long as it does.
// `params` is null when the message has no params member.

// Any object (initialize reads nothing of its parameters).
struct ObjectParams {};
// Absent, null or an object (initialized, shutdown).
struct NoParams {};

struct DidOpenParams {
  std::string uri;        // normalised
  std::string_view text;
};

struct DidChangeParams {
  std::string uri;
  std::optional<std::string_view> text;  // of the last content change; none for an empty list
};

struct DocumentParams {  // didClose, documentSymbol
  std::string uri;
};

struct TextDocumentPositionParams {  // completion, definition
  std::string uri;
  Position position;
};

bool decode(const JsonValue* params, ObjectParams& out);
bool decode(const JsonValue* params, NoParams& out);
bool decode(const JsonValue* params, DidOpenParams& out);
bool decode(const JsonValue* params, DidChangeParams& out);
bool decode(const JsonValue* params, DocumentParams& out);
bool decode(const JsonValue* params, TextDocumentPositionParams& out);

}  // namespace orvel::lsp
