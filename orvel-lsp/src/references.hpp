// textDocument/references, prepareRename and rename in the extended mode: within the chapter,
// or across the manuscript in manuscript mode.
#pragma once

#include "dispatcher.hpp"
#include "params.hpp"

namespace orvel::lsp {

struct ServerState;

// Every use of the citation key or cross-reference under the cursor (on a use or on a label), in
// the chapter and then in the manuscript's other chapters; with includeDeclaration, the
// bibliography entry first, or each chapter's labels before its uses.
void references(ServerState& s, const ReferenceParams& p, Reply reply);
// The label's key under the cursor (on the label or a cross-reference to it); null on anything
// else, citation keys included.
void prepare_rename(ServerState& s, const TextDocumentPositionParams& p, Reply reply);
// Renames the label and every cross-reference to it; refuses, with the reason, a name that is
// no cross-reference key or is already defined (in the manuscript, in manuscript mode).
void rename(ServerState& s, const RenameParams& p, Reply reply);

}  // namespace orvel::lsp
