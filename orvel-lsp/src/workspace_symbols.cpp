// The symbols of the workspace: each chapter's are made once for each text of it, and filtered
// for each query.
#include "workspace_symbols.hpp"

#include <algorithm>
#include <string_view>

#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/symbols.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/md.hpp"
#include "orvel/unicode.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

namespace {

// The manuscripts of the documents the editor has open, each once.
std::vector<ChapterList> open_manuscripts(Workspace& workspace) {
  std::vector<ChapterList> out;
  for (const std::string& uri : workspace.document_uris()) {
    const std::optional<DocumentUri> document = parse_document_uri(uri);
    if (!document || !document->file_path) continue;
    std::optional<ChapterList> m = workspace.chapters_of(*document->file_path);
    if (!m) continue;
    const bool known = std::any_of(out.begin(), out.end(),
                                   [&](const ChapterList& o) { return o.root == m->root; });
    if (!known) out.push_back(std::move(*m));
  }
  return out;
}

// The headings of `text` and its labels where they are defined: the first block of each. A
// label matches queries without its "#".
std::vector<ChapterSymbol> chapter_symbols(std::string_view text, md::Md& md) {
  std::vector<ChapterSymbol> out;
  for (DocumentSymbol& heading : document_symbols(text, md.outline(text))) {
    std::string lower = to_lower(heading.name);
    out.push_back({std::move(heading.name), std::move(lower), SymbolKind::String, heading.range});
  }
  PositionCursor positions(text);
  StringSet seen;
  for (const cite::LabelDefinition& d : cite::label_definitions(text)) {
    if (!seen.insert(d.label).second) continue;
    const Position start = positions(d.key_start - 1);  // its "#"
    out.push_back(
        {"#" + d.label, to_lower(d.label), SymbolKind::Key, Range{start, positions(d.key_end)}});
  }
  return out;
}

}  // namespace

WorkspaceSymbols workspace_symbols(Workspace& workspace, const WorkspaceSymbolParams& p) {
  const std::string query = to_lower(p.query);
  WorkspaceSymbols out;
  struct Found {
    const ChapterSymbol* symbol;
    std::size_t chapter;  // in out.chapters, which may still grow
  };
  std::vector<Found> found;
  md::Md md;
  const auto make = [&md](std::string_view text) { return chapter_symbols(text, md); };
  for (const ChapterList& m : open_manuscripts(workspace)) {
    const fs::path root = m.root.lexically_normal();
    for (const fs::path& chapter : m.chapters) {
      std::string uri = file_path_to_uri(chapter);
      auto symbols = workspace.chapter_memos().symbols.get(chapter, workspace.document(uri), make);
      if (symbols == nullptr) continue;
      for (const ChapterSymbol& symbol : *symbols)
        if (symbol.lower.find(query) != std::string::npos)
          found.push_back({&symbol, out.chapters.size()});
      out.chapters.push_back(
          {std::move(uri), chapter.lexically_relative(root).generic_string(), std::move(symbols)});
    }
  }
  out.found.reserve(found.size());
  for (const auto& [symbol, chapter] : found) {
    const WorkspaceSymbols::Chapter& c = out.chapters[chapter];
    out.found.push_back({symbol->name, symbol->kind, c.uri, symbol->range, c.relative});
  }
  return out;
}

}  // namespace orvel::lsp
