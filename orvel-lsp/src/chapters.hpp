// The chapters of a manuscript as the server sees them, and their word counts, each file read
// again only when its identity changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_store.hpp"
#include "orvel/analysis/file_identity.hpp"
#include "orvel/analysis/manuscript.hpp"
#include "orvel/hash.hpp"
#include "orvel/project.hpp"

namespace orvel::lsp {

using analysis::FileIdentity;

// The chapters of the manuscript a document belongs to.
struct ChapterList {
  project::Project project;
  std::vector<std::filesystem::path> chapters;  // absolute, in the manuscript's order, each once
};

// The chapters of the project of the document at `document`, as the manuscript mode has them
// (analysis::Manuscript::set_chapters): the manifest's `files` when it has any, else every *.md
// file under the project folder. Nothing without a manifest.
[[nodiscard]] std::optional<ChapterList> find_chapters(analysis::Manuscripts& manuscripts,
                                                       const std::filesystem::path& document);

struct ServerState;

// The manuscript of an open document in manuscript mode, or null.
[[nodiscard]] analysis::Manuscript* manuscript_of(ServerState& s, std::string_view uri);

// A chapter's text, and the URI that names it.
struct ChapterText {
  std::string uri;
  Text text;          // never null
  bool open = false;  // the editor's text, under the editor's URI
};
// The chapter at `path` (as the manuscript names it): the editor's text when it has the chapter
// open, else the file's; nothing when the file cannot be read.
[[nodiscard]] std::optional<ChapterText> chapter_text(const ServerState& s,
                                                      const std::string& path);

// Word counts of chapters on disk, each file read again only when its identity changed.
class ChapterWords {
 public:
  // The words of the chapter at `path`: of `open` when the editor has it open, else of the file
  // (0 when it cannot be read).
  [[nodiscard]] std::size_t words(const std::filesystem::path& path, const Text& open);

 private:
  struct Entry {
    std::optional<FileIdentity> identity;
    std::size_t words = 0;
  };
  StringMap<Entry> files_;
};

}  // namespace orvel::lsp
