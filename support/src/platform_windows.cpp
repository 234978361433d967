// The platform layer on Windows: wide (UTF-16) names at every system call, UTF-8 everywhere
// else; standard streams in binary mode; a read that another thread can cancel.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "orvel/platform.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;

namespace {

// Windows errors that have a C library counterpart are told in its words, as on other systems;
// the rest in the system's own.
std::string describe(DWORD code) {
  struct Mapping {
    DWORD code;
    int err;
  };
  static constexpr Mapping kMappings[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
  };
  for (const Mapping& m : kMappings)
    if (m.code == code) return std::strerror(m.err);
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) {
    std::wstring_view w(text, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L'.'))
      w.remove_suffix(1);
    out = path_to_utf8(fs::path(std::wstring(w)));
  }
  if (text != nullptr) ::LocalFree(text);
  if (out.empty()) out = "Windows error " + std::to_string(code);
  return out;
}

Error os_error(DWORD code) {
  return Error(describe(code));
}

bool holds_nul(const std::wstring& native) {
  return native.find(L'\0') != std::wstring::npos;
}

// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  [[nodiscard]] HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILETIME counts 100 ns since 1601; file identities count nanoseconds since 1970.
std::int64_t unix_ns(std::int64_t filetime) {
  constexpr std::int64_t kEpochDifference = 116444736000000000;  // 1601 to 1970, in 100 ns
  return (filetime - kEpochDifference) * 100;
}

std::int64_t unix_ns(const FILETIME& t) {
  return unix_ns(static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                           t.dwLowDateTime));
}

HANDLE os_handle(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool write_whole(HANDLE h, std::string_view piece) {
  while (!piece.empty()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, piece.data(), want, &wrote, nullptr) || wrote == 0) return false;
    piece.remove_prefix(wrote);
  }
  return true;
}

}  // namespace

void prepare_standard_streams() {
  // Text mode would turn every "\n" written into "\r\n" and end input at a Ctrl-Z byte, which
  // breaks the Content-Length framing. A closed output needs nothing: writes to it fail.
  ::_setmode(kStandardInput, _O_BINARY);
  ::_setmode(kStandardOutput, _O_BINARY);
}

void tune_allocator_for_server() {}

void release_free_memory() {}

std::vector<std::string> arguments(int argc, char** argv) {
  // argv holds the arguments in the ANSI code page, which cannot spell every file name; the
  // wide command line can.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(path_to_utf8(fs::path(wide[i])));
  ::LocalFree(wide);
  return out;
}

// Reads happen on a thread of the input's own, which reads only when asked to; read_some() waits
// for its answer or for interrupt(), whichever comes first. A read blocked in ReadFile cannot be
// woken by other means that work everywhere: CancelSynchronousIo ends it on Windows, but Wine 8
// leaves a read of a pipe waiting (it answers ERROR_NOT_FOUND). So the caller never waits on
// ReadFile itself: interrupt() frees it at once, and the input's thread, which owns its buffer
// and shares nothing with the caller, is cancelled where the system can and otherwise left to end
// with the process, blocked on the editor's pipe.
struct Input::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;     // a read is wanted
  bool reading = false;   // the input's thread is in ReadFile
  bool answered = false;  // the read has been done
  bool ended = false;     // end of input, a failed read, or interrupt()
  std::size_t want = 0;
  std::string got;  // what the last read gave
  DWORD reader_id = 0;
  std::thread reader;
};

namespace {

void serve_reads(const std::shared_ptr<Input::State>& s) {
  std::vector<char> buffer(64 * 1024);
  std::unique_lock lock(s->mutex);
  s->reader_id = ::GetCurrentThreadId();
  for (;;) {
    s->changed.wait(lock, [&] { return s->asked || s->ended; });
    if (s->ended) return;
    s->asked = false;
    s->reading = true;
    const auto want = static_cast<DWORD>(std::min(s->want, buffer.size()));
    lock.unlock();
    DWORD got = 0;
    // Zero bytes are the end: a closed pipe reads as ERROR_BROKEN_PIPE on Windows and as zero
    // bytes under Wine.
    const bool ok = ::ReadFile(s->handle, buffer.data(), want, &got, nullptr) && got > 0;
    lock.lock();
    s->reading = false;
    if (ok) s->got.assign(buffer.data(), got);
    s->ended = s->ended || !ok;
    s->answered = true;
    s->changed.notify_all();
    if (!ok) return;
  }
}

}  // namespace

Input::Input(int fd) : state_(std::make_shared<State>()) {
  state_->handle = os_handle(fd);
  state_->reader = std::thread([s = state_] { serve_reads(s); });
}

Input::~Input() {
  interrupt();
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  // Ends a ReadFile still waiting, where the system can. A reader that does not end at once stays
  // blocked on the input, owning what it uses, and ends with the process.
  if (s.reading) {
    if (const HANDLE thread = ::OpenThread(THREAD_TERMINATE, FALSE, s.reader_id)) {
      ::CancelSynchronousIo(thread);
      ::CloseHandle(thread);
    }
  }
  const bool done =
      s.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !s.reading; });
  lock.unlock();
  if (done) {
    s.reader.join();
  } else {
    s.reader.detach();
  }
}

void Input::interrupt() {
  const std::lock_guard lock(state_->mutex);
  state_->ended = true;
  state_->changed.notify_all();
}

std::size_t Input::read_some(char* buffer, std::size_t size) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.ended || size == 0) return 0;
  s.want = size;
  s.asked = true;
  s.answered = false;
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return s.answered || s.ended; });
  if (!s.answered) return 0;  // interrupted while the read waits
  s.answered = false;
  std::memcpy(buffer, s.got.data(), s.got.size());
  return s.got.size();
}

bool write_all(int fd, std::string_view first, std::string_view second) {
  const HANDLE h = os_handle(fd);
  // A small frame goes in one write, so the reader gets it whole.
  if (first.size() + second.size() <= 16 * 1024) {
    char joined[16 * 1024];
    std::memcpy(joined, first.data(), first.size());
    std::memcpy(joined + first.size(), second.data(), second.size());
    return write_whole(h, std::string_view(joined, first.size() + second.size()));
  }
  return write_whole(h, first) && write_whole(h, second);
}

namespace {

// The identity of the open file `file`; nothing when it cannot be asked for.
std::optional<FileIdentity> identity_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  return FileIdentity{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                info.nFileSizeLow),
      unix_ns(info.ftLastWriteTime), unix_ns(basic.ChangeTime.QuadPart)};
}

}  // namespace

std::optional<Error> read_regular_file(const fs::path& path,
                                       const std::function<void(const OpenedFile&)>& opened,
                                       const std::function<void(std::string_view)>& take,
                                       bool /*listed_regular*/) {
  const std::wstring& native = path.native();
  if (holds_nul(native)) return Error("path contains a NUL byte");
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return os_error(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Error("not a regular file");
  const Handle file(::CreateFileW(native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return os_error(::GetLastError());
  // A device name (NUL, CON, COM1) opens a device, not a file.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return Error("not a regular file");
  const std::optional<FileIdentity> identity = identity_of(file.get());
  if (!identity) return os_error(::GetLastError());
  opened(OpenedFile{*identity, false});
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr))
      return os_error(::GetLastError());
    if (got == 0) break;
    take(std::string_view(chunk, got));
  }
  return std::nullopt;
}

void read_listed_files(
    const std::vector<fs::path>&, const std::vector<bool>&,
    const std::function<void(std::size_t, const OpenedFile&, std::string_view)>&) {}

void prefault(char*, std::size_t) {}

std::optional<FileIdentity> identify(const fs::path& path) {
  const std::wstring& native = path.native();
  if (holds_nul(native)) return std::nullopt;
  // No access asked for: only the file's information is read. BACKUP_SEMANTICS opens a folder
  // too.
  const Handle file(::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  return identity_of(file.get());
}

// Nothing watches files here yet: ReadDirectoryChangesW would; until then the caller looks at
// the files itself.
std::unique_ptr<Watch> make_watch() {
  return nullptr;
}

std::int64_t wall_clock_ns() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return unix_ns(now);
}

std::optional<std::string> replace_file_content(const fs::path& path, std::string_view content) {
  const auto failure = [&](const std::string& what, DWORD code) {
    return "writing " + path_to_utf8(path) + ": " + what + ": " + describe(code);
  };
  std::error_code ec;
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) return failure("resolving the link", ERROR_PATH_NOT_FOUND);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return failure("looking at the file", ::GetLastError());
  // The file is replaced, not written into, so the folder's permission would let a read-only
  // file, or one the user may not write, be rewritten all the same: ask about the file itself.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return "writing " + path_to_utf8(path) + ": " + describe(ERROR_ACCESS_DENIED);
  {
    const Handle probe(::CreateFileW(target.c_str(), FILE_WRITE_DATA, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return "writing " + path_to_utf8(path) + ": " + describe(::GetLastError());
  }

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(L".");
  static std::atomic<unsigned> counter{0};
  fs::path temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".orvel-fix-%08lx%04x", ::GetCurrentProcessId(),
                  (counter++ ^ ::GetTickCount()) & 0xffff);
    temp = dir / (L"." + target.filename().native() + suffix);
    created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE)
    return failure("creating a temporary file", ::GetLastError());

  DWORD err = 0;
  std::string step;
  {
    const Handle file(created);
    if (!write_whole(file.get(), content) || !::FlushFileBuffers(file.get())) {
      err = ::GetLastError();
      step = "writing the temporary file";
    }
  }
  // The new file takes the original's attributes (hidden, archive, not indexed and so on).
  if (err == 0 && !::SetFileAttributesW(temp.c_str(), attributes & ~FILE_ATTRIBUTE_NORMAL &
                                                          ~FILE_ATTRIBUTE_TEMPORARY)) {
    err = ::GetLastError();
    step = "setting the attributes";
  }
  // ReplaceFileW keeps the original's security and creation time as well; where the volume
  // cannot do that, a rename over the original still replaces it atomically.
  if (err == 0 &&
      !::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr) &&
      !::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = ::GetLastError();
    step = "renaming the temporary file";
  }
  if (err != 0) {
    ::DeleteFileW(temp.c_str());
    return failure(step, err);
  }
  return std::nullopt;
}

bool exists(const std::wstring& path) {
  return !holds_nul(path) && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::size_t> walk_floor(const fs::path& path) {
  const std::wstring& p = path.native();
  const auto sep = [&](std::size_t i) { return i < p.size() && is_separator(p[i]); };
  const auto letter = [&](std::size_t i) {
    return i + 1 < p.size() && p[i + 1] == L':' &&
           ((p[i] >= L'a' && p[i] <= L'z') || (p[i] >= L'A' && p[i] <= L'Z'));
  };
  // The end of "server\share\" from `at`, or nothing when either name is missing.
  const auto share = [&](std::size_t at) -> std::optional<std::size_t> {
    std::size_t i = at;
    while (i < p.size() && !sep(i)) ++i;
    if (i == at || !sep(i)) return std::nullopt;
    const std::size_t name = ++i;
    while (i < p.size() && !sep(i)) ++i;
    if (i == name) return std::nullopt;
    return sep(i) ? i + 1 : i;
  };
  if (sep(0) && sep(1)) {
    const bool local = p.size() > 2 && p[2] == L'?';
    if ((local || (p.size() > 2 && p[2] == L'.')) && (p.size() == 3 || sep(3))) {
      // "\\?\C:\" and "\\?\UNC\server\share\" may be walked down to their volume; every other
      // "\\?\" or "\\.\" path names a device or a volume by its own name: no walk.
      if (!local) return std::nullopt;
      if (letter(4)) return sep(6) ? 7 : 6;
      if (p.compare(4, 3, L"UNC") == 0 && sep(7)) return share(8);
      return std::nullopt;
    }
    return share(2);
  }
  if (letter(0)) return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
}

namespace {

bool is_drive(std::string_view s) {  // "c:" and the like, at the start of `s`
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

}  // namespace

std::optional<fs::path> path_of_file_uri(std::string_view host, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  if (!host.empty() && host != "localhost") {
    // \\server\share\...: a share needs its name.
    if (path.size() < 2 || path[0] != '/' || path[1] == '/') return std::nullopt;
    out = "\\\\";
    out += host;
    out += path;
  } else if (path.size() >= 3 && path[0] == '/' && is_drive(path.substr(1)) &&
             (path.size() == 3 || path[3] == '/')) {
    out = path.substr(1);
    if (out.size() == 2) out += '/';
    out[0] = static_cast<char>(out[0] >= 'a' ? out[0] - ('a' - 'A') : out[0]);
  } else {
    out = path;
  }
  std::replace(out.begin(), out.end(), '/', '\\');
  fs::path result = path_from_utf8(out);
  // "\\.\pipe\x", "\\?\Volume{...}": not files a document lives in.
  if (!walk_floor(result)) return std::nullopt;
  return result;
}

FileUriParts file_uri_parts(const fs::path& path) {
  std::string p = path_to_utf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.starts_with("//?/UNC/")) {
    p = "/" + p.substr(7);
  } else if (p.starts_with("//?/") && is_drive(std::string_view(p).substr(4))) {
    p = p.substr(4);
  }
  FileUriParts out;
  if (p.starts_with("//")) {
    const std::size_t end = std::min(p.find('/', 2), p.size());
    out.host = p.substr(2, end - 2);
    out.path = p.substr(end);
  } else if (is_drive(p)) {
    p[0] = static_cast<char>(p[0] <= 'Z' ? p[0] + ('a' - 'A') : p[0]);
    out.path = "/" + p;
  } else {
    out.path = std::move(p);
  }
  return out;
}

fs::path path_from_utf8(std::string_view utf8) {
  // Not the path's own conversion, which throws at invalid UTF-8: an invalid byte becomes
  // U+FFFD, a name no file has.
  std::wstring wide;
  if (!utf8.empty()) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return fs::path(std::move(wide));
}

std::string path_to_utf8(const fs::path& path) {
  const std::wstring& wide = path.native();
  std::string out;
  if (!wide.empty()) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

}  // namespace orvel::platform
