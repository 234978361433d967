// The server: its shared state, the handlers of the implemented methods, and the serving loop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bibliography_details.hpp"
#include "chapters.hpp"
#include "client.hpp"
#include "document_store.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/hash.hpp"
#include "transport.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// What the serving thread keeps, and what the features read of it.
struct ServerState final : Workspace {
  explicit ServerState(Client& c) : client(c) {}

  Client& client;
  DocumentStore documents;
  analysis::Caches caches;            // used by the serving thread only
  StringMap<OpenDocument> open = {};  // the same, by URI
  // Asked for at initialize: the extended features are on. Those use the rest.
  bool extended = false;
  BibliographyDetailsCache details;
  ChapterMemos memos;

  [[nodiscard]] Text document(std::string_view uri) const override;
  [[nodiscard]] std::vector<std::string> document_uris() const override;
  [[nodiscard]] const OpenDocument* open_document(std::string_view uri) const override;
  [[nodiscard]] const analysis::Manuscript* manuscript_of(std::string_view uri) override;
  [[nodiscard]] std::optional<ChapterList> chapters_of(const std::filesystem::path& path) override;
  [[nodiscard]] std::pair<std::string, Text> chapter_document(
      const std::string& path) const override;
  [[nodiscard]] ChapterMemos& chapter_memos() override { return memos; }
  [[nodiscard]] DocumentBibliography bibliography(const DocumentUri& document) override;
};

// Analyses `text` (stored already) as the open document `document` and keeps, in its entry of
// `s.open`, what the features read of the analysis and the diagnostics to publish; true when its
// labels changed in manuscript mode (the other open chapters are then to be analysed again).
bool analyze_open(ServerState& s, const DocumentUri& document, std::string_view text);

// Serves the protocol until exit or the end of the input, or until the editor stops reading;
// returns the exit status, 0. Every thread it starts has ended when it returns. Throws
// std::runtime_error "Failed building the Runtime: ..." when a thread cannot be started.
int serve(ByteSource& in, ByteSink& out);

}  // namespace orvel::lsp
