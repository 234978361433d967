// The bibliography's keys, remembered by the file's identity.
#include "orvel/analysis/bibliography_cache.hpp"

#include <algorithm>
#include <utility>

#include "orvel/cite.hpp"

namespace orvel::analysis {
namespace fs = std::filesystem;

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

Result<BibliographyKeys> BibliographyKeyCache::load(const fs::path& file, cite::Readers readers) {
  Entry& entry = files_[platform::path_to_utf8(file)];
  // The moment of the read is taken before the file is looked at, so that an edit racing with
  // the read falls within the window below.
  const std::int64_t read_at = platform::wall_clock_ns();
  const std::optional<FileIdentity> identity = identify(file);
  if (identity && entry.identity == identity && entry.readers == readers) return entry.keys;
  entry.readers = readers;

  ++reads_;
  const auto keep = [&](std::vector<std::string> list) {
    const std::size_t entries = list.size();
    BibliographyKeys keys;
    keys.set = std::make_shared<const StringSet>(key_set(std::move(list)));
    keys.entries = entries;
    return keys;
  };
  if (explained_) {
    Result<cite::KeysReading> reading = cite::load_keys_explained(file, readers);
    if (reading) {
      cite::KeysReading& r = reading.value();
      BibliographyKeys keys = keep(std::move(r.keys));
      keys.unclosed = r.unclosed;
      keys.json_fault = r.json_fault;
      keys.yaml_fault = r.yaml_fault;
      entry.keys = std::move(keys);
    } else {
      entry.keys = reading.error();
    }
  } else if (Result<std::vector<std::string>> keys = cite::load_keys(file, readers)) {
    entry.keys = keep(std::move(keys).value());
  } else {
    entry.keys = keys.error();
  }
  entry.identity = settled_identity(identity, read_at, granularity_);
  return entry.keys;
}

BibliographyLookup<BibliographyKeys> BibliographyKeyCache::lookup(
    std::string_view user, const fs::path& document, std::optional<std::string_view> text) {
  auto out = lookup_bibliography(
      document, [this](const fs::path& file, cite::Readers readers) { return load(file, readers); },
      text);
  std::vector<std::string> read;
  read.reserve(out.trace.loads.size());
  for (const BibliographyTrace::Load& load : out.trace.loads) {
    const std::string path = platform::path_to_utf8(load.file);
    if (std::find(read.begin(), read.end(), path) != read.end()) continue;
    read.push_back(path);
    ++files_[path].users;
  }
  auto it = users_.find(user);
  if (it == users_.end()) {
    users_.emplace(std::string(user), std::move(read));
  } else {
    std::swap(it->second, read);
    release(read);  // what the user's previous lookup read
  }
  return out;
}

void BibliographyKeyCache::forget(std::string_view user) {
  const auto it = users_.find(user);
  if (it == users_.end()) return;
  const std::vector<std::string> read = std::move(it->second);
  users_.erase(it);
  release(read);
}

void BibliographyKeyCache::release(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    const auto it = files_.find(path);
    if (it != files_.end() && --it->second.users == 0) files_.erase(it);
  }
}

}  // namespace orvel::analysis
