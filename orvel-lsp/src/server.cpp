// Registration of the implemented methods, their handlers, and the serving loop. The handlers
// are the glue: they take a document's text from the store, call the feature and answer or
// publish its result. The server's state is what the features read (workspace.hpp).
#include "server.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "citation_entry.hpp"
#include "code_actions.hpp"
#include "dispatcher.hpp"
#include "extended_completion.hpp"
#include "hover.hpp"
#include "inbox.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/completion.hpp"
#include "orvel/analysis/definition.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"
#include "outline_worker.hpp"
#include "params.hpp"
#include "references.hpp"
#include "rename.hpp"
#include "word_count.hpp"
#include "workspace_symbols.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

Text ServerState::document(std::string_view uri) const {
  return documents.get(uri);
}

std::vector<std::string> ServerState::document_uris() const {
  return documents.uris();
}

const OpenDocument* ServerState::open_document(std::string_view uri) const {
  const auto it = open.find(uri);
  return it == open.end() ? nullptr : &it->second;
}

const Manuscript* ServerState::manuscript_of(std::string_view uri) {
  const auto it = open.find(uri);
  if (it == open.end() || !it->second.manuscript) return nullptr;
  return caches.manuscripts.find(*it->second.manuscript);
}

std::optional<ChapterList> ServerState::chapters_of(const fs::path& path) {
  return find_chapters(caches.manuscripts, path);
}

std::pair<std::string, Text> ServerState::chapter_document(const std::string& path) const {
  for (const auto& [uri, o] : open) {
    if (!o.document.file_path || o.document.file_path->lexically_normal() != path) continue;
    if (Text text = document(uri)) return {uri, std::move(text)};
    break;
  }
  return {file_path_to_uri(path), nullptr};
}

DocumentBibliography ServerState::bibliography(const DocumentUri& document) {
  if (!document.file_path) return {};
  return details.lookup(*document.file_path);
}

namespace {

template <class Params>
void notify(Client& client, std::string_view method, const Params& params) {
  client.notify(method, [&](JsonWriter& w) { write_json(w, params); });
}

// The reply of a request about a document that is not open.
void reply_null(Reply& reply) {
  reply.result([](JsonWriter& w) { write_json(w, NullResult{}); });
}

void publish(ServerState& s, std::string_view uri, const std::vector<Diagnostic>& diagnostics) {
  notify(s.client, "textDocument/publishDiagnostics", PublishDiagnosticsParams{uri, diagnostics});
}

// The bibliography of a document; none for a document that is no local file.
std::vector<cite::BibEntry> bibliography_of(const DocumentUri& document) {
  return document.file_path ? find_bibliography(*document.file_path)
                            : std::vector<cite::BibEntry>{};
}

// The diagnostics of an analysis of `text`; with the extended features, each with its rule.
std::vector<Diagnostic> diagnostics_of(const ServerState& s, std::string_view text,
                                       const DocumentAnalysis& analysis) {
  std::vector<Diagnostic> diagnostics = to_diagnostics(text, analysis.findings);
  if (s.extended) {
    for (std::size_t i = 0; i < diagnostics.size(); ++i)
      diagnostics[i].code = rule_info(analysis.findings[i].rule).id;
  }
  return diagnostics;
}

// What the features read of a document's last analysis, and the diagnostics published of it.
void keep_analysis(OpenDocument& open, DocumentAnalysis&& analysis,
                   std::vector<Diagnostic>&& published) {
  open.findings = std::move(analysis.findings);
  open.published = std::move(published);
  open.manuscript = std::move(analysis.manuscript);
  open.dialects = std::move(analysis.dialects);
  open.conventions = std::move(analysis.conventions);
}

// Analyses the other open chapters of the manuscript at `root` again and publishes those whose
// diagnostics changed.
void republish_chapters(ServerState& s, std::string_view except, const fs::path& root) {
  std::vector<std::string> uris;
  for (const auto& [uri, open] : s.open)
    if (uri != except && open.manuscript == root) uris.push_back(uri);
  std::sort(uris.begin(), uris.end());
  for (const std::string& uri : uris) {
    const Text text = s.document(uri);
    OpenDocument& open = s.open.at(uri);
    if (!text) continue;
    DocumentAnalysis analysis = analyze_document(open.document, *text, s.caches);
    std::vector<Diagnostic> diagnostics = diagnostics_of(s, *text, analysis);
    const bool same = diagnostics == open.published;
    if (!same) publish(s, uri, diagnostics);
    keep_analysis(open, std::move(analysis), std::move(diagnostics));
  }
}

// Stores the text and publishes its diagnostics; in manuscript mode, a change of its labels
// publishes again the other open chapters whose diagnostics it changed. Then, for a document just
// opened, or when the editor shows the document's outline, the worker makes the new text's outline
// before it is asked for: after the publishes, so that it never shares the processors with the
// analysis.
void store_and_analyze(ServerState& s, OutlineWorker& outlines, const DocumentUri& document,
                       std::string_view text, bool opening) {
  auto stored = std::make_shared<const std::string>(text);
  s.documents.put(document.uri, stored);
  const bool labels_changed = analyze_open(s, document, *stored);
  const OpenDocument& open = s.open.at(document.uri);
  publish(s, document.uri, open.published);
  if (labels_changed) republish_chapters(s, document.uri, *open.manuscript);
  if (opening) {
    outlines.opened(document.uri, std::move(stored));
  } else {
    outlines.changed(document.uri, std::move(stored));
  }
}

// The label under the cursor, defined in another chapter of the manuscript.
std::optional<Location> definition_in_manuscript(ServerState& s, std::string_view uri,
                                                 std::string_view text, Position position) {
  const analysis::Manuscript* manuscript = s.manuscript_of(uri);
  if (manuscript == nullptr) return std::nullopt;
  const cite::Dialects& dialects = manuscript->dialects();
  for (const std::string& key : cross_references_at(text, position, dialects)) {
    const auto first = manuscript->first_definition(key);
    if (!first) continue;
    const std::optional<ChapterText> chapter = chapter_text(s, *first->path);
    if (!chapter) continue;
    if (auto range = label_range(*chapter->text, key, dialects))
      return Location{chapter->uri, *range};
    if (chapter->open) return std::nullopt;
  }
  return std::nullopt;
}

void register_methods(Dispatcher& d, ServerState& s, OutlineWorker& outlines) {
  // clang-format off
  d.on_request<InitializeParams>("initialize", [&d, &s](const InitializeParams& p) {
    s.extended = p.extended;
    if (p.extended) d.enable_extended();
    return InitializeResult{p.extended};
  });
  d.on_notification<NoParams>("initialized", [&s](const NoParams&) {
    notify(s.client, "window/logMessage", LogMessageParams{MessageType::Info, "orvel-lsp ready"});
  });
  // Every request made before shutdown is answered before it.
  d.on_request<NoParams>("shutdown", [&outlines](const NoParams&) {
    outlines.drain();
    return NullResult{};
  });

  d.on_notification<DidOpenParams>("textDocument/didOpen", [&s, &outlines](const DidOpenParams& p) {
    store_and_analyze(s, outlines, p.document, p.text, true);
  });
  d.on_notification<DidChangeParams>("textDocument/didChange", [&s, &outlines](const DidChangeParams& p) {
    // No content change: nothing to do.
    if (p.text) store_and_analyze(s, outlines, p.document, *p.text, false);
  });
  d.on_notification<DocumentParams>("textDocument/didClose", [&s, &outlines](const DocumentParams& p) {
    s.documents.erase(p.document.uri);
    forget_document(s.caches, p.document);
    outlines.forget(p.document.uri);
    publish(s, p.document.uri, {});
    // Its chapter counts with its file again.
    const auto open = s.open.find(p.document.uri);
    if (open == s.open.end()) return;
    const std::optional<fs::path> manuscript = std::move(open->second.manuscript);
    s.open.erase(open);
    if (manuscript) republish_chapters(s, p.document.uri, *manuscript);
  });

  d.on_deferred_request<TextDocumentPositionParams>("textDocument/completion",
      [&s](const TextDocumentPositionParams& p, Reply reply) {
    const Text text = s.document(p.document.uri);
    if (!text) return reply_null(reply);
    if (s.extended) {
      const auto list = extended_completion(s, p.document, *text, p.position);
      return reply.result([&](JsonWriter& w) { write_json(w, list); });
    }
    const analysis::Manuscript* manuscript = s.manuscript_of(p.document.uri);
    const auto items = complete(*text, p.position, [&] { return bibliography_of(p.document); },
                                [&]() -> std::vector<ChapterLabelName> {
      if (manuscript == nullptr || !p.document.file_path) return {};
      return manuscript->other_labels(p.document.file_path->lexically_normal().string());
    }, dialects_of(s, p.document.uri));
    reply.result([&](JsonWriter& w) { write_json(w, items); });
  });
  d.on_request<TextDocumentPositionParams>("textDocument/definition",
      [&s](const TextDocumentPositionParams& p) -> std::optional<Location> {
    const Text text = s.document(p.document.uri);
    if (!text) return std::nullopt;
    if (s.extended) {
      if (auto entry = citation_definition(s, p.document, *text, p.position)) return entry;
    }
    const auto range = find_definition(*text, p.position, dialects_of(s, p.document.uri));
    if (!range) return definition_in_manuscript(s, p.document.uri, *text, p.position);
    return Location{p.document.uri, *range};
  });
  // Answered from the worker: the outline of the text stored when the request arrived.
  d.on_deferred_request<DocumentParams>("textDocument/documentSymbol",
      [&s, &outlines](const DocumentParams& p, Reply reply) {
    Text text = s.document(p.document.uri);
    if (!text) return reply_null(reply);
    outlines.request(p.document.uri, std::move(text), std::move(reply));
  });

  // The extended methods: they answer only once the dispatcher's extended set is on.
  d.on_extended_request<TextDocumentPositionParams>("textDocument/hover",
      [&s](const TextDocumentPositionParams& p) { return hover(s, p); });
  d.on_extended_request<CodeActionParams>("textDocument/codeAction",
      [&s](const CodeActionParams& p) { return code_actions(s, p); });
  d.on_extended_request<ReferenceParams>("textDocument/references",
      [&s](const ReferenceParams& p) { return references(s, p); });
  d.on_extended_request<TextDocumentPositionParams>("textDocument/prepareRename",
      [&s](const TextDocumentPositionParams& p) { return prepare_rename(s, p); });
  d.on_extended_deferred_request<RenameParams>("textDocument/rename",
      [&s](const RenameParams& p, Reply reply) {
    const RenameOutcome outcome = rename(s, p);
    if (outcome.refusal) return reply.error(ErrorCode::RequestFailed, *outcome.refusal);
    reply.result([&](JsonWriter& w) { write_json(w, outcome.edit); });
  });
  d.on_extended_request<DocumentParams>("orvel/wordCount",
      [&s](const DocumentParams& p) { return word_count(s, p); });
  d.on_extended_deferred_request<WorkspaceSymbolParams>("workspace/symbol",
      [&s](const WorkspaceSymbolParams& p, Reply reply) {
    const WorkspaceSymbols symbols = workspace_symbols(s, p);
    reply.result([&](JsonWriter& w) { write_json(w, symbols.found); });
  });
  // clang-format on
}

}  // namespace

bool analyze_open(ServerState& s, const DocumentUri& document, std::string_view text) {
  DocumentAnalysis analysis = analyze_document(document, text, s.caches);
  std::vector<Diagnostic> diagnostics = diagnostics_of(s, text, analysis);
  OpenDocument& open = s.open[document.uri];
  open.document = document;
  const bool labels_changed = analysis.labels_changed;
  keep_analysis(open, std::move(analysis), std::move(diagnostics));
  return labels_changed;
}

// Three threads serve: the reader (inbox.hpp), this serving thread, which runs every handler in
// arrival order, and the outline worker (outline_worker.hpp). How serving ends, and how the
// other two threads end with it:
// - exit: the loop stops; the inbox interrupts its reader and joins it; the outline worker stops
//   the parse in progress, answers what waits as cancelled and is joined; status 0.
// - end of input, a read error or a malformed frame: the reader thread ends by itself, the loop
//   takes what was read before and stops, and the worker ends as at exit; status 0.
// - the editor stops reading (a write fails): nothing more can reach it, so the loop stops as at
//   exit; status 0.
// - an internal fault: the exception leaves serve() and the process ends at once with status
//   101 and a report (see process.hpp), threads and all.
int serve(ByteSource& in, ByteSink& out) {
  Client client(out);
  ServerState state(client);
  // The server stays while the writer edits: it hears of the chapters' changes from the system
  // rather than looking at every file at each keystroke.
  state.caches.manuscripts.watch_with(platform::make_watch);
  OutlineWorker outlines;
  Dispatcher dispatcher(client);
  register_methods(dispatcher, state, outlines);

  Inbox inbox(in);
  try {
    outlines.start();  // first: it allocates before the reader does (see main.cpp)
    inbox.start();
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("Failed building the Runtime: ") + e.what());
  }
  // Once a second passes without a message after large ones were handled (a flood of changes,
  // a large manuscript closed), the allocator hands their memory back to the system. While the
  // writer types, memory is kept for the next change.
  constexpr std::size_t kReleaseAfter = std::size_t{16} << 20;
  constexpr std::chrono::seconds kIdle{1};
  std::size_t handled = 0;
  for (;;) {
    if (handled > kReleaseAfter && !inbox.wait_for(kIdle)) {
      platform::release_free_memory();
      handled = 0;
    }
    auto message = inbox.pop();
    if (!message) break;
    handled += message->size;
    if (!dispatcher.dispatch(*message) || client.gone()) break;
  }
  return 0;
}

}  // namespace orvel::lsp
