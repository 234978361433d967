// What differs between operating systems, in one place: the standard streams, the command line
// and text output, waiting for input that another thread can end, completed writes, reading a
// regular file, a file's identity, watching files, replacing a file's content, and the native
// form of paths. The sources are split by system and by topic (src/posix: what Linux and macOS
// share; src/linux; src/windows), and CMake picks those of the system built for; nothing else
// asks which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/error.hpp"

namespace orvel::platform {

// ---- Processes and standard streams

// Descriptors of the standard streams, as the C runtime numbers them.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// Readies the standard streams for a protocol spoken over them: bytes pass unchanged (no
// line-ending translation), a closed output makes writes fail instead of ending the process, and
// where they are pipes, the pipes are widened so that a large message crosses in one go.
void prepare_standard_streams();

// Tunes the memory allocator for a long-running server that allocates and frees large buffers
// on several threads; nothing where the allocator has no such settings.
void tune_allocator_for_server();
// Hands the allocator's free memory back to the system where the allocator can.
void release_free_memory();

// The program's arguments (without the program name) as UTF-8, whatever the system's own
// encoding of them (Windows: taken as UTF-16, as the system holds them).
[[nodiscard]] std::vector<std::string> arguments(int argc, char** argv);

// Makes the UTF-8 text a program writes on std::cout and std::cerr come out right: on a console
// that takes UTF-16 (Windows), written as the characters it spells; anywhere else, and to files
// and pipes, as its bytes.
void prepare_text_output();

// ---- Waiting for input, and writing

// A stream read by one thread, whose waiting another thread can end at any time.
class Input {
 public:
  // Throws std::system_error when what waking or reading needs cannot be made.
  explicit Input(int fd);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Waits for input and reads from 1 to `size` bytes; 0 at end of input, after an error, or once
  // interrupt() has been called.
  [[nodiscard]] std::size_t read_some(char* buffer, std::size_t size);
  // Makes a read that is waiting, and every later one, return 0. Callable from any thread.
  void interrupt();

  struct State;  // the system's own

 private:
  std::shared_ptr<State> state_;
};

// Writes `first` then `second` to `fd`, the whole of both, continuing after partial writes and
// interruptions; false when the stream fails (the reader has gone).
[[nodiscard]] bool write_all(int fd, std::string_view first, std::string_view second);

// ---- Files

// What the system reports of a file (links followed) that any change of it alters: a write, a
// truncation, a rename over it, a change of its owner, mode or attributes. POSIX: device and
// inode; Windows: volume serial number and file index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;  // last write, since the Unix epoch
  std::int64_t ctime_ns = 0;  // last change of the content or the metadata

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as read_regular_file opened it.
struct OpenedFile {
  FileIdentity identity;
  // The path names the file by its only name: no symbolic link leads to it and no other link
  // names it, so a watch on its folder hears of every change of it.
  bool sole_name = false;
  // A ContentHash of the bytes read, once a reader of orvel/file.hpp has read them all.
  std::optional<std::uint64_t> content_hash;
};

// Reads the regular file at `path` to its end: `opened` gets what it opened (its size among it),
// then `take` each piece as it is read. Opening never waits on a special file. The error of a
// path that holds a NUL byte, names no regular file or cannot be read.
[[nodiscard]] std::optional<Error> read_regular_file(
    const std::filesystem::path& path, const std::function<void(const OpenedFile&)>& opened,
    const std::function<void(std::string_view)>& take);

// Asks the system to back [data, data + size) with memory at once, where a copy would otherwise
// fault each fresh page in on its own. Only a hint.
void prefault(char* data, std::size_t size);

// The identity of the file at `path`; nothing when it cannot be looked at.
[[nodiscard]] std::optional<FileIdentity> identify(const std::filesystem::path& path);

// The wall clock, in nanoseconds since the Unix epoch, as file times are given.
[[nodiscard]] std::int64_t wall_clock_ns();

// Replaces the content of the file at `path` with `content` atomically: written to a temporary
// file in the same directory, flushed to disk, then put in the original's place (through a
// symbolic link, its target). The new file keeps the original's owner, group and permission
// bits (POSIX) or attributes (Windows). A file the user may not write, or a read-only one, is
// refused. The reason on failure, with the original left as it was. The new file is a file of
// its own: other hard links to the original keep the old content.
[[nodiscard]] std::optional<std::string> replace_file_content(const std::filesystem::path& path,
                                                              std::string_view content);

// ---- Watching files

// Reports what changed among the files and folders it watches: a watched file, or a file of a
// watched folder, written, truncated, renamed, removed or its attributes changed; a name in a
// watched folder made, removed or renamed. It is made only where the system reports such
// changes at once and exactly; elsewhere, and for what it cannot watch (a network or user-space
// file system, no watches left), the caller looks at the files itself.
class Watch {
 public:
  virtual ~Watch() = default;
  // Starts watching the folder at `path` (links followed); false when it cannot be watched
  // exactly.
  [[nodiscard]] virtual bool add_folder(const std::filesystem::path& path) = 0;
  // Starts watching the file at `path` (links followed), as read_regular_file last opened it;
  // false when it cannot be watched exactly. A file of a watched folder known by its only name
  // costs nothing more.
  [[nodiscard]] virtual bool add_file(const std::filesystem::path& path,
                                      const OpenedFile& file) = 0;
  // Appends the paths of what changed since the last call: a file's as added, or its folder's
  // as added followed by its name; a folder's as added when a name in it changed. A path
  // reported may no longer be watched (it was removed or renamed over): it is to be added again
  // once looked at. False when changes may have been missed: everything is then to be taken as
  // changed.
  [[nodiscard]] virtual bool take_changes(std::vector<std::filesystem::path>& changed) = 0;
};

// A watch, or nothing where the system offers none.
[[nodiscard]] std::unique_ptr<Watch> make_watch();

// ---- Paths

// Whether something exists at the native path `path` (links followed); false for a path holding
// a NUL byte or longer than the system accepts. Takes the native string, so a walk that builds
// its candidates in one buffer pays no conversion per step.
[[nodiscard]] bool exists(const std::filesystem::path::string_type& path);

// The length of the start of `path` that a walk up through its directories stops at, tried
// last: "/" (1) or nothing (0) on POSIX; "C:\", "C:" or "\\server\share\" on Windows. For a
// path no walk may climb (a Windows device or "\\?\" path whose volume is not a drive or a
// share), nothing.
[[nodiscard]] std::optional<std::size_t> walk_floor(const std::filesystem::path& path);

// The local path that a file URI names, from its host (normalised; empty when it has none) and
// its path with escapes decoded; nothing when they name no local file. POSIX: the path itself,
// when the host is empty or localhost. Windows: "/c:/a" is C:\a (the drive letter in upper case
// whatever the URI's), "/a" is \a, a host other than localhost names the share \\host\a, and a
// device path names nothing.
[[nodiscard]] std::optional<std::filesystem::path> path_of_file_uri(std::string_view host,
                                                                    std::string_view path);

// The host and the path (before escaping) of the file URI of an absolute local path. POSIX: no
// host and the path itself. Windows, as VS Code writes them: C:\a is "/c:/a" (the drive letter
// in lower case; the colon is escaped with the rest), \\server\share\a is host "server" and
// path "/share/a".
struct FileUriParts {
  std::string host;
  std::string path;
};
[[nodiscard]] FileUriParts file_uri_parts(const std::filesystem::path& path);

// Whether `c` separates the components of a native path.
[[nodiscard]] constexpr bool is_separator(std::filesystem::path::value_type c) {
  return c == '/' || c == std::filesystem::path::preferred_separator;
}

// The path named by the UTF-8 text `utf8`.
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view utf8);
// The UTF-8 text of `path` (on POSIX, its bytes as they are).
[[nodiscard]] std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace orvel::platform
