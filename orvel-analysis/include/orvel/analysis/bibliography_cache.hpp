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
#include "orvel/analysis/file_identity.hpp"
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

// The keys of several files as one set (see append_entries in bibliography.hpp).
void append_entries(BibliographyKeys& into, BibliographyKeys&& more,
                    const std::filesystem::path& file);
template <class F>
void for_each_key(const BibliographyKeys& keys, F&& f) {
  if (keys.set)
    for (const std::string& k : *keys.set) f(std::string_view(k));
}

// lookup_bibliography_keys with each file's keys remembered by its identity:
// - a file whose identity is unchanged is not read again; any change of it reads it again;
// - a file modified (or its status changed) within `granularity` of the moment it was read is
//   read again at the next lookup, since a later edit in the same timestamp tick would leave
//   its identity as it was (the racy-timestamp rule of version-control tools). Two seconds
//   cover the coarsest file systems in use;
// - it holds one entry per file that some user's last lookup read, and drops the entry when no
//   user's last lookup read it any more (forget() ends a user).
// A user is whoever looks up (the server: one open document). Not thread-safe.
class BibliographyKeyCache {
 public:
  BibliographyKeyCache() = default;
  explicit BibliographyKeyCache(std::chrono::nanoseconds granularity) : granularity_(granularity) {}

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
  [[nodiscard]] std::size_t reads() const { return reads_; }
  [[nodiscard]] std::size_t size() const { return files_.size(); }

 private:
  struct Entry {
    std::optional<FileIdentity> identity;  // nothing: read again at the next lookup
    Result<BibliographyKeys> keys{BibliographyKeys{}};
    std::size_t users = 0;
    cite::Readers readers = cite::Readers::JsonOrBib;
  };

  Result<BibliographyKeys> load(const std::filesystem::path& file, cite::Readers readers);
  void release(const std::vector<std::string>& files);

  std::chrono::nanoseconds granularity_ = kTimestampGranularity;
  StringMap<Entry> files_;                     // by the path as the lookup names it
  StringMap<std::vector<std::string>> users_;  // the files each user's last lookup read
  std::size_t reads_ = 0;
  bool explained_ = false;
};

}  // namespace orvel::analysis
