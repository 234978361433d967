// textDocument/prepareRename and rename in the extended mode: a label and every cross-reference
// to it, within the chapter or across the manuscript in manuscript mode.
#pragma once

#include <optional>
#include <string>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The label's key under the cursor (on the label or a cross-reference to it); null on anything
// else, citation keys included.
[[nodiscard]] std::optional<analysis::PrepareRenameResult> prepare_rename(
    Workspace& workspace, const TextDocumentPositionParams& p);

// A rename's answer: the edits (null when the name stays the same), or why it is refused.
struct RenameOutcome {
  std::optional<analysis::WorkspaceEdit> edit;
  std::optional<std::string> refusal;
};

// Renames the label and every cross-reference to it (one written with a capital keeps it);
// refuses, with the reason, anything but a label, a label that a text does not spell, and a
// name that is no cross-reference key or is already defined (in the manuscript, in manuscript
// mode).
[[nodiscard]] RenameOutcome rename(Workspace& workspace, const RenameParams& p);

}  // namespace orvel::lsp
