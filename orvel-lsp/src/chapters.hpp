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
#include "orvel/analysis/file_memo.hpp"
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
  std::filesystem::path root;                   // the folder the chapters are named from
  std::optional<std::uint64_t> word_target;     // orvel.toml's
  std::vector<std::filesystem::path> chapters;  // absolute, in the manuscript's order, each once
};

// The chapters of the book of the document at `document`, as the manuscript mode has them
// (analysis::chapter_set): the manifest's `files` or the toolchain's list when there is one,
// else what a walk of the book's folder finds. Nothing without a manifest or a toolchain.
[[nodiscard]] std::optional<ChapterList> find_chapters(analysis::Manuscripts& manuscripts,
                                                       const std::filesystem::path& document);

// Something made of each chapter's text, remembered: an open chapter's while the editor's text
// is the same one, another's in a FileMemo, while its file's identity holds.
template <class T>
class ChapterCache {
 public:
  // What `make` makes of the text of the chapter at `path`: of `open` when the editor has it
  // open, else of the file; null when the file cannot be read.
  template <class Make>
  [[nodiscard]] std::shared_ptr<const T> get(const std::filesystem::path& path, const Text& open,
                                             Make make) {
    if (open) {
      Edited& edited = open_[platform::path_to_utf8(path)];
      if (edited.text.lock() != open || !edited.value)
        edited.value = std::make_shared<const T>(make(std::string_view(*open)));
      edited.text = open;
      return edited.value;
    }
    open_.erase(platform::path_to_utf8(path));
    const auto& made =
        files_.get(path,
                   [&](const std::filesystem::path& file,
                       std::optional<platform::OpenedFile>& opened) -> Result<Value> {
                     const Result<std::string> text = read_text_file(file, &opened);
                     if (!text) return text.error();
                     return std::make_shared<const T>(make(std::string_view(text.value())));
                   });
    return made.value ? made.value.value() : nullptr;
  }

 private:
  using Value = std::shared_ptr<const T>;
  struct Edited {
    // The editor's text it was made of, not kept alive: a new text is never taken for it.
    std::weak_ptr<const std::string> text;
    Value value;
  };
  StringMap<Edited> open_;
  analysis::FileMemo<Value> files_;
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
