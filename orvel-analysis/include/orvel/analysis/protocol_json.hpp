// The protocol's outgoing values in JSON, written with the streaming writer. The server decodes
// the incoming ones itself (orvel-lsp's params.hpp).
#pragma once

#include <optional>
#include <vector>

#include "orvel/analysis/json_writer.hpp"
#include "orvel/analysis/protocol.hpp"

namespace orvel::analysis {

void write_json(JsonWriter& w, const Position& p);
void write_json(JsonWriter& w, const Range& r);
void write_json(JsonWriter& w, const Location& l);
void write_json(JsonWriter& w, const Diagnostic& d);
void write_json(JsonWriter& w, const CompletionItem& c);
void write_json(JsonWriter& w, const DocumentSymbol& s);
void write_json(JsonWriter& w, const TextEdit& e);
void write_json(JsonWriter& w, const CompletionList& l);
void write_json(JsonWriter& w, const SymbolInformation& s);
void write_json(JsonWriter& w, const Hover& h);
void write_json(JsonWriter& w, const WorkspaceEdit& e);
void write_json(JsonWriter& w, const PrepareRenameResult& r);
void write_json(JsonWriter& w, const CodeAction& a);
void write_json(JsonWriter& w, const WordCount& c);
void write_json(JsonWriter& w, const PublishDiagnosticsParams& p);
void write_json(JsonWriter& w, const LogMessageParams& p);

// The answer to initialize: the fixed capabilities, and with `extended` (the server's extended
// mode) those of the extended features after them.
struct InitializeResult {
  bool extended = false;
};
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

}  // namespace orvel::analysis
