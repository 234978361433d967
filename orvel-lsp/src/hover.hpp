// Hover in the extended mode: a citation's bibliography entry, or why it has none; a
// cross-reference's label with its line.
#pragma once

#include <optional>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The hover of the citation or cross-reference under the cursor; null on anything else and for
// a document that is not open.
[[nodiscard]] std::optional<analysis::Hover> hover(Workspace& workspace,
                                                   const TextDocumentPositionParams& p);

}  // namespace orvel::lsp
