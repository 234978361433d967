// What the features read, and nothing more: the open documents and the findings of their last
// analysis, the manuscripts and their chapters, the bibliographies' details, and what is made of
// each chapter's text. The server keeps all of it and implements this interface; the features
// take it, never the server itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bibliography_details.hpp"
#include "chapters.hpp"
#include "document_store.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/manuscript.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"
#include "orvel/conventions.hpp"

namespace orvel::lsp {

using analysis::DocumentUri;

// What the server keeps of an open document beyond its text: its last analysis.
struct OpenDocument {
  DocumentUri document;
  std::vector<analysis::Finding> findings;          // of the stored text
  std::vector<analysis::Diagnostic> published;      // the last publish, one per finding
  std::optional<std::filesystem::path> manuscript;  // its project's root, in manuscript mode
  cite::Dialects dialects;                          // the syntaxes of its last analysis
  lint::Conventions conventions;                    // the writer's, of its last analysis
};

class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The stored text of `uri`, or null.
  [[nodiscard]] virtual Text document(std::string_view uri) const = 0;
  // The URIs of every stored text.
  [[nodiscard]] virtual std::vector<std::string> document_uris() const = 0;
  // The open document `uri`, or null.
  [[nodiscard]] virtual const OpenDocument* open_document(std::string_view uri) const = 0;

  // The manuscript of an open document in manuscript mode, or null.
  [[nodiscard]] virtual const analysis::Manuscript* manuscript_of(std::string_view uri) = 0;
  // The chapters of the project of the document at `path` (find_chapters).
  [[nodiscard]] virtual std::optional<ChapterList> chapters_of(
      const std::filesystem::path& path) = 0;
  // The URI that names the chapter at `path` (as the manuscript names it), and the editor's text
  // of it: the editor's URI when it has the chapter open, else the file's URI and no text.
  [[nodiscard]] virtual std::pair<std::string, Text> chapter_document(
      const std::string& path) const = 0;
  // What is made of each chapter's text, remembered.
  [[nodiscard]] virtual ChapterMemos& chapter_memos() = 0;

  // The bibliography of the document, with its entries' details; none for a document that is no
  // local file.
  [[nodiscard]] virtual DocumentBibliography bibliography(const DocumentUri& document) = 0;

 protected:
  ~Workspace() = default;
};

// The cross-reference syntaxes of the open document `uri` (none for a document not open).
[[nodiscard]] const cite::Dialects& dialects_of(const Workspace& workspace, std::string_view uri);

// A chapter's text, and the URI that names it.
struct ChapterText {
  std::string uri;
  Text text;          // never null
  bool open = false;  // the editor's text, under the editor's URI
};
// The chapter at `path` (as the manuscript names it): the editor's text when it has the chapter
// open, else the file's; nothing when the file cannot be read.
[[nodiscard]] std::optional<ChapterText> chapter_text(const Workspace& workspace,
                                                      const std::string& path);

}  // namespace orvel::lsp
