// What the server offers beyond its fixed set of methods when the editor asks for it at
// initialize (initializationOptions {"extended": true}): hover, go to the bibliography entry,
// completion by author, year or title, the word count and workspace symbols. Without it, none of
// this is advertised or answered, and every answer stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.hpp"
#include "orvel/json.hpp"
#include "orvel/json_writer.hpp"
#include "orvel/protocol.hpp"

namespace orvel::lsp {

struct ServerState;

// initialize's parameters: only whether the extended features were asked for.
struct InitializeParams {
  bool extended = false;  // initializationOptions.extended is exactly true
};
bool decode(const JsonValue* params, InitializeParams& out);

// workspace/symbol's parameters.
struct WorkspaceSymbolParams {
  std::string query;
};
bool decode(const JsonValue* params, WorkspaceSymbolParams& out);

// The answer to initialize: the fixed one, or with the extended capabilities.
struct InitializeAnswer {
  bool extended = false;
};
void write_json(JsonWriter& w, const InitializeAnswer& a);

// Registers the extended methods; they answer only once the dispatcher's extended set is on.
void register_extended_methods(Dispatcher& d, ServerState& s);

// Go to the bibliography entry of the citation at `position`, when there is one; nothing when
// the cursor is on no citation key or the key is not in the bibliography.
[[nodiscard]] std::optional<Location> citation_definition(ServerState& s,
                                                          const DocumentUri& document,
                                                          std::string_view text, Position position);

// The completion answer in extended mode, written whole: null, or a CompletionList.
void write_extended_completion(JsonWriter& w, ServerState& s, const DocumentUri& document,
                               std::string_view text, Position position);

}  // namespace orvel::lsp
