// textDocument/codeAction in the extended mode, answered from the findings of the document's
// last analysis.
#pragma once

#include <optional>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The actions for the findings in the requested range (kind quickfix), and the replacement of
// every typographic character as kind source.fixAll.orvel when that is asked for; each carries
// its whole edit. Null for a document that is not open.
[[nodiscard]] std::optional<std::vector<analysis::CodeAction>> code_actions(
    Workspace& workspace, const CodeActionParams& p);

}  // namespace orvel::lsp
