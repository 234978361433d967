// The bibliography's keys remembered by its file's identity, so that an analysis does not read
// and parse an unchanged bibliography again, while an edit of it still shows at the next one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/file_memo.hpp"
#include "orvel/cite.hpp"
#include "orvel/error.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"

namespace orvel::analysis {

// The keys of one bibliography file, shared by the cache and every analysis that uses them.
struct BibliographyKeys {
  std::shared_ptr<const StringSet> set;  // null only when nothing was read
  std::size_t entries = 0;               // entries read, duplicates included
  // With explained reading: what stopped a BibTeX reading short, or why CSL-JSON is malformed.
  std::optional<cite::UnclosedEntry> unclosed;
  std::optional<cite::JsonFault> json_fault;
  std::optional<std::string> yaml_fault;
  // Where several files were merged: each one's reading, in order.
  struct Part {
    std::filesystem::path file;
    std::size_t entries = 0;
    std::optional<cite::UnclosedEntry> unclosed;
    std::optional<cite::JsonFault> json_fault;
    std::optional<std::string> yaml_fault;
  };
  std::vector<Part> parts;

  [[nodiscard]] std::size_t size() const { return entries; }
};

// What a part of a merge holds (see MergedParts in bibliography.hpp).
inline const void* part_identity(const BibliographyKeys& keys) {
  return keys.set.get();
}

// The keys of several files as one set (see append_entries in bibliography.hpp).
void append_entries(BibliographyKeys& into, BibliographyKeys&& more,
                    const std::filesystem::path& file);
template <class F>
void for_each_key(const BibliographyKeys& keys, F&& f) {
  if (keys.set)
    for (const std::string& k : *keys.set) f(std::string_view(k));
}

// lookup_bibliography_keys with each file's keys remembered in a FileMemo (read again when its
// identity changes, or at the next lookup when it was modified within `granularity` of its
// read). It holds one entry per file that some user's last lookup read, and drops the entry when
// no user's last lookup read it any more (forget() ends a user).
// A user is whoever looks up (the server: one open document). Not thread-safe.
class BibliographyKeyCache {
 public:
  BibliographyKeyCache() = default;
  explicit BibliographyKeyCache(std::chrono::nanoseconds granularity) : files_(granularity) {}

  // Reads files with what explains their reading (slower for a large BibTeX file: it is read
  // whole rather than scanned as it is read).
  void explain_readings() { explained_ = true; }

  // The lookup of the bibliography of the document at `document`, for `user`.
  // `text`, when given, is the document's current text (its front matter may declare
  // bibliographies).
  [[nodiscard]] BibliographyLookup<BibliographyKeys> lookup(
      std::string_view user, const std::filesystem::path& document,
      std::optional<std::string_view> text = std::nullopt);
  // Drops what only `user`'s lookups held.
  void forget(std::string_view user);

  // Files read so far, and files remembered now.
  [[nodiscard]] std::size_t reads() const { return files_.reads(); }
  [[nodiscard]] std::size_t size() const { return files_.size(); }

 private:
  Result<BibliographyKeys> load(const std::filesystem::path& file, cite::Opened& opened,
                                cite::Readers readers) const;
  void release(const std::vector<std::string>& files);

  MergedParts<BibliographyKeys> merged_;       // the last merge of several files
  FileMemo<BibliographyKeys> files_;           // by the path as the lookup names it
  FileMemo<BibliographyKeys> yaml_files_;      // those read as CSL-YAML
  StringMap<std::size_t> users_of_;            // the users whose last lookup read each file
  StringMap<std::vector<std::string>> users_;  // the files each user's last lookup read
  bool explained_ = false;
};

}  // namespace orvel::analysis
