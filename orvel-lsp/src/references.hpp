// textDocument/references in the extended mode: within the chapter, or across the manuscript in
// manuscript mode.
#pragma once

#include <optional>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// Every use of the citation key or cross-reference under the cursor (on a use or on a label), in
// the chapter and then in the manuscript's other chapters; with includeDeclaration, the
// bibliography entry first, or each chapter's labels before its uses. Null on anything else.
[[nodiscard]] std::optional<std::vector<analysis::Location>> references(Workspace& workspace,
                                                                        const ReferenceParams& p);

}  // namespace orvel::lsp
