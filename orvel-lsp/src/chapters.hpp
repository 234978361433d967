// The chapters of a manuscript as the server sees them: the manifest's files, or every Markdown
// file under the project folder; read from disk, and remembered by their identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document_store.hpp"
#include "orvel/analysis/file_identity.hpp"
#include "orvel/hash.hpp"
#include "orvel/project.hpp"

namespace orvel::lsp {

using analysis::FileIdentity;

struct Manuscript {
  project::Project project;
  std::vector<std::filesystem::path> chapters;  // absolute, in the manuscript's order
};

// The manuscript that the document at `document` belongs to: its project's manifest `files`
// (relative to the project folder) when it has any, else every *.md file under the project
// folder, sorted (hidden directories passed over). Nothing without a manifest.
[[nodiscard]] std::optional<Manuscript> find_manuscript(const std::filesystem::path& document);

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
