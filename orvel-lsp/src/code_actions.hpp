// textDocument/codeAction in the extended mode.
#pragma once

#include "dispatcher.hpp"
#include "params.hpp"

namespace orvel::lsp {

struct ServerState;

// Answers with the actions for the findings in the requested range (kind quickfix), and the
// replacement of every typographic character as kind source.fixAll.orvel when that is asked for;
// each carries its whole edit.
void code_actions(ServerState& s, const CodeActionParams& p, Reply reply);

}  // namespace orvel::lsp
