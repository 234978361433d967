// textDocument/references, prepareRename and rename in the extended mode, within the chapter.
#pragma once

#include "dispatcher.hpp"
#include "params.hpp"

namespace orvel::lsp {

struct ServerState;

// Every use of the citation key or cross-reference under the cursor (on a use or on a label);
// with includeDeclaration, the label or the bibliography entry first.
void references(ServerState& s, const ReferenceParams& p, Reply reply);
// The label's key under the cursor (on the label or a cross-reference to it); null on anything
// else, citation keys included.
void prepare_rename(ServerState& s, const TextDocumentPositionParams& p, Reply reply);
// Renames the label and every cross-reference to it; refuses, with the reason, a name that is
// no cross-reference key or is already defined.
void rename(ServerState& s, const RenameParams& p, Reply reply);

}  // namespace orvel::lsp
