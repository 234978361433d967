// workspace/symbol in the extended mode: the headings and labels of the chapters of the
// manuscripts of the open documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The symbols whose names hold the query, ignoring case, chapter by chapter; with what they
// view.
struct WorkspaceSymbols {
  struct Chapter {
    std::string uri;
    std::string relative;  // to the project's root
    std::shared_ptr<const std::vector<ChapterSymbol>> symbols;
  };
  std::vector<Chapter> chapters;  // what `found` views
  std::vector<analysis::SymbolInformation> found;
};

[[nodiscard]] WorkspaceSymbols workspace_symbols(Workspace& workspace,
                                                 const WorkspaceSymbolParams& p);

}  // namespace orvel::lsp
