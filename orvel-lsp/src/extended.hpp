// What the server offers beyond its fixed set of methods when the editor asks for it at
// initialize (initializationOptions {"extended": true}): hover, go to the bibliography entry,
// completion by author, year or title, the word count and workspace symbols. Without it, none of
// this is advertised or answered, and every answer stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.hpp"
#include "orvel/analysis/json_writer.hpp"
#include "orvel/analysis/protocol.hpp"
#include "params.hpp"

namespace orvel::lsp {

using analysis::JsonWriter;
using analysis::Location;

struct ServerState;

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
