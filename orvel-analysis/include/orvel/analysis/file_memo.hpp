// What was made of a file, remembered by the file's identity: the one memo behind every cache of
// file contents (the bibliography's keys and details, the chapters' labels and what the server
// makes of their texts).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "orvel/error.hpp"
#include "orvel/file.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"

namespace orvel::analysis {

using platform::FileIdentity;
using platform::identify;

// Two seconds cover the coarsest file-system timestamps in use.
inline constexpr std::chrono::nanoseconds kTimestampGranularity = std::chrono::seconds(2);

// `identity`, that of a file read at `read_at_ns` (platform::wall_clock_ns(), taken before the
// file was looked at, so that an edit racing with the read falls within the window), when it can
// be trusted to show the file's next change. Nothing when the file was modified, or its status
// changed, within `granularity` of the read: a later edit in the same timestamp tick would leave
// its identity as it is (the racy-timestamp rule of version-control tools). What was read is
// then read again next time.
[[nodiscard]] std::optional<FileIdentity> settled_identity(
    const std::optional<FileIdentity>& identity, std::int64_t read_at_ns,
    std::chrono::nanoseconds granularity = kTimestampGranularity);

// A value made of each file read, by path, with the identity the read itself gave:
// - a file whose identity is unchanged is not read again; any change of it reads it again;
// - a file modified (or its status changed) within the granularity of its read is read again
//   next time (settled_identity);
// - a file that could not be opened is read again next time;
// - a file looked at again that holds the same bytes (by their hash) keeps its value unparsed.
// `load(path, opened)` reads the file once and makes the value (Result<T>), setting `opened` to
// the file as that read opened it. Not thread-safe.
template <class T>
class FileMemo {
 public:
  struct Entry {
    Result<T> value{Error("not read")};
    std::optional<platform::OpenedFile> opened;  // the file as the read opened it
    std::optional<FileIdentity> identity;        // settled; nothing: read again next time
    std::uint64_t read = 0;                      // which read made the value, from 1
  };

  FileMemo() = default;
  explicit FileMemo(std::chrono::nanoseconds granularity) : granularity_(granularity) {}

  // The entry of the file at `path`, read again unless its identity holds. `unchanged`: the
  // caller knows the file is as it was read (a watch would have reported a change), so no look
  // at it is needed while its value is remembered.
  template <class Load>
  const Entry& get(const std::filesystem::path& path, Load&& load, bool unchanged = false) {
    Entry& entry = entries_[platform::path_to_utf8(path)];
    if (entry.identity && (unchanged || identify(path) == entry.identity)) return entry;
    // Taken before the file is looked at, so that an edit racing with the read falls within the
    // window of settled_identity.
    const std::int64_t read_at = platform::wall_clock_ns();
    if (same_bytes(path, entry, read_at)) return entry;
    std::optional<platform::OpenedFile> opened;
    entry.value = load(path, opened);
    entry.opened = opened;
    entry.identity =
        opened ? settled_identity(opened->identity, read_at, granularity_) : std::nullopt;
    entry.read = ++reads_;
    return entry;
  }

  // The entry of `path` as last read, without a look at the file; null when it was never read.
  [[nodiscard]] const Entry* find(std::string_view path) const {
    const auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // Makes the next get() of `path` read the file again and make its value anew, whatever its
  // bytes (what the value is made with changed).
  void invalidate(std::string_view path) {
    if (const auto it = entries_.find(path); it != entries_.end()) {
      it->second.identity.reset();
      if (it->second.opened) it->second.opened->content_hash.reset();
    }
  }
  void erase(std::string_view path) {
    if (const auto it = entries_.find(path); it != entries_.end()) entries_.erase(it);
  }

  // Reads made so far, and files remembered now.
  [[nodiscard]] std::uint64_t reads() const { return reads_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  // Whether the file, looked at again (read within the granularity of the read that made
  // `entry`'s value, or its identity changed) and of the same size, still holds the bytes that
  // read saw (compared by their ContentHash, which the readers of orvel/file.hpp give): the value
  // then stands, without a parse, with the identity of this read. A file just written, or
  // exported again unchanged, costs a read and a hash rather than a parse.
  bool same_bytes(const std::filesystem::path& path, Entry& entry, std::int64_t read_at) {
    if (!entry.opened || !entry.opened->content_hash) return false;
    const std::optional<FileIdentity> now = identify(path);
    if (!now || now->size != entry.opened->identity.size) return false;
    std::optional<platform::OpenedFile> again;
    if (read_text_file_in_pieces(
            path, [](std::string_view) {}, &again) ||
        !again || again->identity != *now || again->content_hash != entry.opened->content_hash)
      return false;
    entry.opened = again;
    entry.identity = settled_identity(again->identity, read_at, granularity_);
    return true;
  }

  std::chrono::nanoseconds granularity_ = kTimestampGranularity;
  StringMap<Entry> entries_;
  std::uint64_t reads_ = 0;
};

}  // namespace orvel::analysis
