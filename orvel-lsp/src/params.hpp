// The parameters of incoming messages, as the handlers take them, and their decoding from the
// JSON reader's values. Only the server reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol.hpp"

namespace orvel::lsp {

using analysis::DocumentUri;
using analysis::Position;

// NOLINTBEGIN(readability-identifier-naming): members keep their wire names.

// Views point into the message and live as long as it does.

// Any object.
struct ObjectParams {};

// initialize's parameters: only whether the extended features were asked for.
struct InitializeParams {
  bool extended = false;  // initializationOptions.extended is exactly true
};

struct WorkspaceSymbolParams {
  std::string query;
};

struct ReferenceParams {
  DocumentUri document;
  Position position;
  bool include_declaration = false;
};

struct RenameParams {
  DocumentUri document;
  Position position;
  std::string new_name;
};

struct CodeActionParams {
  DocumentUri document;
  analysis::Range range;
  std::vector<std::string> only;  // the kinds asked for; empty: any
};
// Absent, null or an object (initialized, shutdown).
struct NoParams {};

struct DidOpenParams {
  DocumentUri document;
  std::string_view text;
};

struct DidChangeParams {
  DocumentUri document;
  std::optional<std::string_view> text;  // of the last content change; none for an empty list
};

struct DocumentParams {  // didClose, documentSymbol
  DocumentUri document;
};

struct TextDocumentPositionParams {  // completion, definition
  DocumentUri document;
  Position position;
};

// NOLINTEND(readability-identifier-naming)

// Each decoder reads the members this server uses, with their protocol types, and fails when
// one is missing or of another type. `params` is null when the message has no params member.

bool decode(const JsonValue* params, ObjectParams& out);
bool decode(const JsonValue* params, InitializeParams& out);
bool decode(const JsonValue* params, WorkspaceSymbolParams& out);
bool decode(const JsonValue* params, CodeActionParams& out);
bool decode(const JsonValue* params, ReferenceParams& out);
bool decode(const JsonValue* params, RenameParams& out);
bool decode(const JsonValue* params, NoParams& out);
bool decode(const JsonValue* params, DidOpenParams& out);
bool decode(const JsonValue* params, DidChangeParams& out);
bool decode(const JsonValue* params, DocumentParams& out);
bool decode(const JsonValue* params, TextDocumentPositionParams& out);

}  // namespace orvel::lsp
