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

  [[nodiscard]] std::size_t size() const { return entries; }
};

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
  [[nodiscard]] BibliographyLookup<BibliographyKeys> lookup(std::string_view user,
                                                            const std::filesystem::path& document);
  // Drops what only `user`'s lookups held.
  void forget(std::string_view user);

  // Files read so far, and files remembered now.
  [[nodiscard]] std::size_t reads() const { return files_.reads(); }
  [[nodiscard]] std::size_t size() const { return files_.size(); }

 private:
  Result<BibliographyKeys> load(const std::filesystem::path& file, cite::Opened& opened) const;
  void release(const std::vector<std::string>& files);

  FileMemo<BibliographyKeys> files_;           // by the path as the lookup names it
  StringMap<std::size_t> users_of_;            // the users whose last lookup read each file
  StringMap<std::vector<std::string>> users_;  // the files each user's last lookup read
  bool explained_ = false;
};

}  // namespace orvel::analysis
