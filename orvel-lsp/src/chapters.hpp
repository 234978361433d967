// The chapters of a manuscript as the server sees them, and what is made of their texts, each
// file read again only when its identity changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_store.hpp"
#include "orvel/analysis/file_identity.hpp"
#include "orvel/analysis/manuscript.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/error.hpp"
#include "orvel/file.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"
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

// Something made of each chapter's text, remembered: an open chapter's while the editor's text
// is the same one, another's while its file's identity holds (read again otherwise, and at the
// next call when it was modified just before it was read).
template <class T>
class ChapterCache {
 public:
  // What `make` makes of the text of the chapter at `path`: of `open` when the editor has it
  // open, else of the file; null when the file cannot be read.
  template <class Make>
  [[nodiscard]] std::shared_ptr<const T> get(const std::filesystem::path& path, const Text& open,
                                             Make make) {
    Entry& entry = files_[platform::path_to_utf8(path)];
    if (open) {
      if (entry.open.lock() != open || !entry.value)
        entry.value = std::make_shared<const T>(make(std::string_view(*open)));
      entry.open = open;
      entry.identity.reset();
      return entry.value;
    }
    entry.open.reset();
    const std::int64_t read_at = platform::wall_clock_ns();
    const std::optional<FileIdentity> current = platform::identify(path);
    if (!current || entry.identity != current) {
      // The identity of the file as it was read, from the read itself.
      std::optional<platform::OpenedFile> opened;
      const Result<std::string> text = read_text_file(path, &opened);
      entry.value =
          text ? std::make_shared<const T>(make(std::string_view(text.value()))) : nullptr;
      entry.identity =
          opened ? analysis::settled_identity(opened->identity, read_at) : std::nullopt;
    }
    return entry.value;
  }

 private:
  struct Entry {
    // The editor's text it was made of, not kept alive: a new text is never taken for it.
    std::weak_ptr<const std::string> open;
    std::optional<FileIdentity> identity;  // of the file it was made of; nothing: make it again
    std::shared_ptr<const T> value;        // null: the file could not be read
  };
  StringMap<Entry> files_;
};

// A heading or label of a chapter, as workspace symbols list it.
struct ChapterSymbol {
  std::string name;
  std::string lower;  // the name lower-cased, what queries are matched against
  analysis::SymbolKind kind = analysis::SymbolKind::String;
  analysis::Range range;
};

// Where each cross-reference or citation key of a text is defined ({#label}) and used (@key):
// the ranges of the key itself.
struct KeyPlaces {
  struct Places {
    std::vector<analysis::Range> labels;      // the names that spell the label
    std::vector<analysis::Range> uses;        // the keys of its references
    std::vector<analysis::Range> references;  // the whole of each reference (@key, \@ref(key))
    std::vector<bool> capital;                // of each use: written with a capital (@Fig-x)
    bool unspelled = false;  // a definition does not spell it (a heading's identifier)
  };
  StringMap<Places> keys;
};

// What the features make of each chapter's text: its words, its symbols, its keys' places.
struct ChapterMemos {
  ChapterCache<std::size_t> words;
  ChapterCache<std::vector<ChapterSymbol>> symbols;
  ChapterCache<KeyPlaces> keys;
};

}  // namespace orvel::lsp
