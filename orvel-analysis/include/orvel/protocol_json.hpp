// The protocol's values in JSON: decoding incoming parameters from the JSON reader's values and
// writing outgoing values with the streaming writer. Besides the message layer, the only user
// of the JSON reader.
#pragma once

#include <optional>
#include <vector>

#include "orvel/json.hpp"
#include "orvel/json_writer.hpp"
#include "orvel/protocol.hpp"

namespace orvel::lsp {

// ---- Writing ----

void write_json(JsonWriter& w, const Position& p);
void write_json(JsonWriter& w, const Range& r);
void write_json(JsonWriter& w, const Location& l);
void write_json(JsonWriter& w, const Diagnostic& d);
void write_json(JsonWriter& w, const CompletionItem& c);
void write_json(JsonWriter& w, const DocumentSymbol& s);
void write_json(JsonWriter& w, const PublishDiagnosticsParams& p);
void write_json(JsonWriter& w, const LogMessageParams& p);

// The fixed answer to initialize.
struct InitializeResult {};
void write_json(JsonWriter& w, const InitializeResult& r);

// A result without a value (shutdown).
struct NullResult {};
void write_json(JsonWriter& w, const NullResult& r);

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

// ---- Decoding ----
// Each decoder reads the members this server uses, with their protocol types, and fails when
// one is missing or of another type. `params` is null when the message has no params member.

bool decode(const JsonValue* params, ObjectParams& out);
bool decode(const JsonValue* params, NoParams& out);
bool decode(const JsonValue* params, DidOpenParams& out);
bool decode(const JsonValue* params, DidChangeParams& out);
bool decode(const JsonValue* params, DocumentParams& out);
bool decode(const JsonValue* params, TextDocumentPositionParams& out);

}  // namespace orvel::lsp
