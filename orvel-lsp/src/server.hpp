// The server: its shared state, the handlers of the implemented methods, and the serving loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document_store.hpp"
#include "rpc.hpp"

namespace orvel::lsp {

struct ServerState {
  Client& client;
  DocumentStore documents;
};

// The stored text of `uri`, or null.
[[nodiscard]] Text get_document(const ServerState& state, std::string_view uri);

// Serves the protocol on the two descriptors until exit or end of input; the exit status.
// Throws std::runtime_error "Failed building the Runtime: ..." when the reader thread cannot
// be started.
int serve(int in_fd, int out_fd);

}  // namespace orvel::lsp
