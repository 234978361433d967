// The details of a document's bibliography (for hover, go to the entry and completion by
// author, year or title), read when first asked for and remembered by the file's identity like
// the keys the analysis uses.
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

#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/bibliography_cache.hpp"
#include "orvel/analysis/file_memo.hpp"
#include "orvel/bib_details.hpp"
#include "orvel/hash.hpp"

namespace orvel::lsp {

using analysis::BibliographyTrace;
using analysis::FileIdentity;

// One bibliography file's entries, with what completion searches in each.
struct BibliographyIndex {
  struct Words {
    std::vector<std::string> authors;  // family names, lower case
    std::vector<std::string> title;    // the title's words, lower case
  };
  std::vector<cite::BibDetails> entries;  // in file order
  std::vector<Words> words;               // one per entry
  StringMap<std::size_t> by_key;          // the first entry of each key

  [[nodiscard]] const cite::BibDetails* find(std::string_view key) const;
};

// Builds the index of `entries`.
[[nodiscard]] BibliographyIndex index_bibliography(std::vector<cite::BibDetails> entries);

// The bibliography of one document.
struct DocumentBibliography {
  std::shared_ptr<const BibliographyIndex> index;  // null when none was found or it was unreadable
  BibliographyTrace trace;                         // how it was found (or not)
  // Where several files were merged: the index of each one's first entry, and the file.
  std::vector<std::pair<std::size_t, std::filesystem::path>> files;

  // The file that holds `entry` of the index.
  [[nodiscard]] std::optional<std::filesystem::path> file_of(const cite::BibDetails* entry) const;

  // The file the lookup read last: the one whose entries it gave.
  [[nodiscard]] std::optional<std::filesystem::path> file() const;
};

// The authors as an entry is shown: "Smith", "Smith and Jones", "Smith, Jones and Brown",
// "Smith, Jones, Brown et al.".
[[nodiscard]] std::string author_list(const cite::BibDetails& e);

// Remembers the few bibliography files used last in a FileMemo: an unchanged file is not read
// again; a changed one, or one changed within two seconds of its read, is.
class BibliographyDetailsCache {
 public:
  [[nodiscard]] DocumentBibliography lookup(const std::filesystem::path& document);

 private:
  struct Loaded {
    std::shared_ptr<const BibliographyIndex> index;
    [[nodiscard]] std::size_t size() const { return index ? index->entries.size() : 0; }
    // Several files as one index, the first entry of a key winning.
    std::vector<std::pair<std::size_t, std::filesystem::path>> files;
    friend void append_entries(Loaded& into, Loaded&& more, const std::filesystem::path& file) {
      into.append(std::move(more), file);
    }
    void append(Loaded&& more, const std::filesystem::path& file);
    friend const void* part_identity(const Loaded& l) { return l.index.get(); }
    template <class F>
    friend void for_each_key(const Loaded& l, F&& f) {
      if (l.index)
        for (const cite::BibDetails& e : l.index->entries) f(std::string_view(e.key));
    }
  };
  Result<Loaded> load(const std::filesystem::path& file, cite::Readers readers);

  analysis::MergedParts<Loaded> merged_;  // the last merge of several files
  analysis::FileMemo<Loaded> files_;
  analysis::FileMemo<Loaded> yaml_files_;  // those read as CSL-YAML
  StringMap<std::uint64_t> used_;          // when each file of files_ was last used
  std::uint64_t clock_ = 0;
};

}  // namespace orvel::lsp
