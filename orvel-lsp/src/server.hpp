// The server: its shared state, the handlers of the implemented methods, and the serving loop.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "bibliography_details.hpp"
#include "chapters.hpp"
#include "client.hpp"
#include "document_store.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/hash.hpp"
#include "transport.hpp"

namespace orvel::lsp {

// What the serving thread keeps of an open document beyond its text.
struct OpenDocument {
  analysis::DocumentUri document;
  std::vector<analysis::Diagnostic> published;      // the last publish
  std::optional<std::filesystem::path> manuscript;  // its project's root, in manuscript mode
  cite::Dialects dialects;                          // the syntaxes of its last analysis
};

struct ServerState {
  Client& client;
  DocumentStore documents;
  analysis::Caches caches;            // used by the serving thread only
  StringMap<OpenDocument> open = {};  // the same, by URI
  // Asked for at initialize: the extended features (extended.hpp) are on. Those use the rest.
  bool extended = false;
  BibliographyDetailsCache details;
  ChapterCache<std::size_t> chapter_words;
  ChapterCache<std::vector<ChapterSymbol>> chapter_symbols;
  ChapterCache<KeyPlaces> chapter_keys;
};

// The stored text of `uri`, or null.
[[nodiscard]] Text get_document(const ServerState& state, std::string_view uri);

// Serves the protocol until exit or the end of the input, or until the editor stops reading;
// returns the exit status, 0. Every thread it starts has ended when it returns. Throws
// std::runtime_error "Failed building the Runtime: ..." when a thread cannot be started.
int serve(ByteSource& in, ByteSink& out);

}  // namespace orvel::lsp
