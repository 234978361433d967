// The bibliography's keys, remembered by the file's identity.
#include "orvel/analysis/bibliography_cache.hpp"

#include <algorithm>
#include <utility>

#include "orvel/cite.hpp"

namespace orvel::analysis {
namespace fs = std::filesystem;

// The count adds up every entry, but the set holds each key once: {a,b,c} from 3 entries joined
// with {c,d} from 2 gives 5 entries and a set of 4. Merging builds a new set, so neither part's
// own set is changed.
void append_entries(BibliographyKeys& into, BibliographyKeys&& more, const fs::path& file) {
  into.parts.push_back(
      {file, more.entries, more.unclosed, more.json_fault, std::move(more.yaml_fault)});
  into.entries += more.entries;
  if (!into.set) {
    into.set = std::move(more.set);
  } else if (more.set) {
    auto merged = std::make_shared<StringSet>(*into.set);
    for (const std::string& key : *more.set) merged->insert(key);
    into.set = std::move(merged);
  }
}

// With explained_, the reader also reports unclosed entries and JSON or YAML faults; otherwise
// only the keys are read.
Result<BibliographyKeys> BibliographyKeyCache::load(const fs::path& file, cite::Opened& opened,
                                                    cite::Readers readers) const {
  // `entries` counts the list before duplicates collapse.
  const auto keep = [&](std::vector<std::string> list) {
    BibliographyKeys keys;
    keys.entries = list.size();
    keys.set = std::make_shared<const StringSet>(key_set(std::move(list)));
    return keys;
  };
  if (explained_) {
    Result<cite::KeysReading> reading = cite::load_keys_explained(file, &opened, readers);
    if (!reading) return reading.error();
    cite::KeysReading& r = reading.value();
    BibliographyKeys keys = keep(std::move(r.keys));
    keys.unclosed = r.unclosed;
    keys.json_fault = r.json_fault;
    keys.yaml_fault = r.yaml_fault;
    return keys;
  }
  Result<std::vector<std::string>> keys = cite::load_keys(file, &opened, readers);
  if (!keys) return keys.error();
  return keep(std::move(keys).value());
}

// Each file is read through the memo for the way it is read, and the distinct files read are then
// counted as in use by `user`.
BibliographyLookup<BibliographyKeys> BibliographyKeyCache::lookup(
    std::string_view user, const fs::path& document, std::optional<std::string_view> text) {
  auto out = lookup_bibliography(
      document,
      [this](const fs::path& file, cite::Readers readers) {
        // A file read as CSL-YAML is remembered apart from the same file read the old way.
        const bool yaml = cite::reads_as_yaml(platform::path_to_utf8(file.filename()), readers);
        return (yaml ? yaml_files_ : files_)
            .get(file, [this, readers](const fs::path& f,
                                       cite::Opened& opened) { return load(f, opened, readers); })
            .value;
      },
      text, &merged_);
  // A file loaded twice in one lookup is counted once for its user.
  std::vector<std::string> read;
  read.reserve(out.trace.loads.size());
  for (const BibliographyTrace::Load& load : out.trace.loads) {
    const std::string path = platform::path_to_utf8(load.file);
    if (std::find(read.begin(), read.end(), path) != read.end()) continue;
    read.push_back(path);
    ++users_of_[path];
  }
  // The new counts are added before the previous lookup's are released, so a file that both
  // lookups read never drops to zero and stays in memory.
  auto it = users_.find(user);
  if (it == users_.end()) {
    users_.emplace(std::string(user), std::move(read));
  } else {
    std::swap(it->second, read);
    release(read);  // what the user's previous lookup read
  }
  return out;
}

// A user that was never looked up, or was already forgotten, changes nothing.
void BibliographyKeyCache::forget(std::string_view user) {
  const auto it = users_.find(user);
  if (it == users_.end()) return;
  const std::vector<std::string> read = std::move(it->second);
  users_.erase(it);
  release(read);
}

// When no user is left for a file, it is dropped from both memos, since either one may hold it.
void BibliographyKeyCache::release(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    const auto it = users_of_.find(path);
    if (it != users_of_.end() && --it->second == 0) {
      users_of_.erase(it);
      files_.erase(path);
      yaml_files_.erase(path);
    }
  }
}

}  // namespace orvel::analysis
