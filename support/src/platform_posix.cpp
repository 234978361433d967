// The platform layer on POSIX systems (Linux first; see docs/macos.md for what another needs).
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#ifdef __linux__
#include <linux/io_uring.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "orvel/hash.hpp"
#include "orvel/platform.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;

namespace {

Error os_error(int err) {
  return Error(std::strerror(err));
}

bool holds_nul(const fs::path& path) {
  return path.native().find('\0') != std::string::npos;
}

// Where `fd` is a pipe, widens it as far as an unprivileged process may (1 MiB by default), so
// that a large manuscript's text and its diagnostics each cross in one go rather than 64 KiB at
// a time, with both processes waking for every piece. Anything else is left as it is.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim),
                      nanoseconds(st.st_ctim)};
}

}  // namespace

void prepare_standard_streams() {
  // A closed output must not kill the process; writes then fail and are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  widen_pipe(kStandardInput);
  widen_pipe(kStandardOutput);
}

void tune_allocator_for_server() {
#ifdef __GLIBC__
  // Messages are parsed on the reader thread and dropped on the serving thread. With one malloc
  // arena per thread, their memory stays in the reader's arena, where neither the analysis can
  // reuse it nor the release at idle (see serve()) hands it back: after a flood of changes the
  // server stayed 4 to 7 MiB larger than with one arena, which measured as fast. The outline
  // worker, though, may parse while a change is analysed (an outline asked for just before it,
  // or still being made after the last), and the two allocate at such a rate that with one arena
  // between them the change took 1.3 to 1.5 times as long. So two arenas: the
  // worker takes the second (it allocates before the reader starts, see serve()), the reader
  // and the serving thread share the first.
  mallopt(M_ARENA_MAX, 2);
  // Every change of a large manuscript allocates and frees the same few large buffers. Kept in
  // the heap, they are reused; handed back to the system each time, every change pays for
  // faulting them in again (measured: a 5 MB manuscript's change takes 30 ms instead of 90, and
  // a 1 MB one's with outline requests 10 ms instead of 20). The server gives its memory back
  // when it falls idle instead.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void release_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A read waits in poll(2) on the descriptor and on an eventfd that interrupt() signals, so the
// reading thread can always be stopped and joined, even when the editor never closes its end.
struct Input::State {
  int fd;
  int wake;
};

Input::Input(int fd) : state_(std::make_shared<State>(State{fd, ::eventfd(0, EFD_CLOEXEC)})) {
  if (state_->wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Input::~Input() {
  ::close(state_->wake);
}

void Input::interrupt() {
  const std::uint64_t one = 1;
  while (::write(state_->wake, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

std::size_t Input::read_some(char* buffer, std::size_t size) {
  pollfd fds[2] = {{state_->fd, POLLIN, 0}, {state_->wake, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (fds[1].revents != 0) return 0;  // interrupted
    const ssize_t n = ::read(state_->fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR && errno != EAGAIN) return 0;
  }
}

// Both pieces in one gathering write (no copy of the second), continued after partial writes.
bool write_all(int fd, std::string_view first, std::string_view second) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  iovec* part = parts;
  int count = 2;
  while (count > 0) {
    const ssize_t n = ::writev(fd, part, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= part->iov_len) {
      done -= part->iov_len;
      ++part;
      --count;
    }
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + done;
      part->iov_len -= done;
    }
  }
  return true;
}

std::optional<Error> read_regular_file(const fs::path& path,
                                       const std::function<void(const OpenedFile&)>& opened,
                                       const std::function<void(std::string_view)>& take,
                                       bool listed_regular) {
  const std::string& native = path.native();
  if (holds_nul(path)) return Error("path contains a NUL byte");
  struct stat st {};
  // O_NONBLOCK: if the path was swapped for a FIFO since the check, open must not wait.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  bool link = false;
  // A name the listing saw as a regular file is opened at once; one that has become a symbolic
  // link since (ELOOP) is looked at first, as any other.
  int fd = listed_regular ? ::open(native.c_str(), kFlags | O_NOFOLLOW) : -1;
  if (fd < 0 && listed_regular && errno != ELOOP) return os_error(errno);
  if (fd < 0) {
    if (::lstat(native.c_str(), &st) != 0) return os_error(errno);
    link = S_ISLNK(st.st_mode);
    if (link && ::stat(native.c_str(), &st) != 0) return os_error(errno);
    if (!S_ISREG(st.st_mode)) return Error("not a regular file");
    fd = ::open(native.c_str(), kFlags);
  }
  if (fd < 0) return os_error(errno);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return os_error(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error("not a regular file");
  }
  opened(OpenedFile{identity_of(st), !link && st.st_nlink == 1});
  char chunk[64 * 1024];
  int err = 0;
  std::uint64_t got = 0;
  for (;;) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    take(std::string_view(chunk, static_cast<std::size_t>(r)));
    got += static_cast<std::uint64_t>(r);
    // A read that gave less than asked and reached the size the file had when it was opened ends
    // the reading: the next read would give nothing, and a write after this read is one made
    // after the reading either way.
    if (static_cast<std::size_t>(r) < sizeof chunk && got == static_cast<std::uint64_t>(st.st_size))
      break;
  }
  ::close(fd);
  if (err != 0) return os_error(err);
  return std::nullopt;
}

void prefault(char* data, std::size_t size) {
  // Many times faster than faulting page by page on virtual machines. Nothing happens where the
  // kernel does not know the request.
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (size < 64 * page) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

std::optional<FileIdentity> identify(const fs::path& path) {
  struct stat st {};
  if (holds_nul(path) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

#ifdef __linux__
namespace {

// Where inotify hears only of the changes this machine makes: network and user-space file
// systems (FUSE, which also serves cloud drives, and 9P, which serves WSL's Windows drives).
bool reports_every_change(const fs::path& path) {
  struct statfs st {};
  if (::statfs(path.c_str(), &st) != 0) return false;
  switch (static_cast<std::uint32_t>(st.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE
    case 0x01021997u:  // 9P
    case 0x5346414Fu:  // AFS
    case 0x6B414653u:  // kAFS
    case 0x73757245u:  // Coda
    case 0x00C36400u:  // Ceph
    case 0x47504653u:  // GPFS
    case 0x0BD00BD0u:  // Lustre
      return false;
    default:
      return true;
  }
}

class InotifyWatch final : public Watch {
 public:
  explicit InotifyWatch(int fd) : fd_(fd) {}
  ~InotifyWatch() override { ::close(fd_); }
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  bool add_folder(const fs::path& path) override {
    if (holds_nul(path) || !reports_every_change(path)) return false;
    // Its files' changes too, so that a file known by its only name needs no watch of its own.
    return add(path, true,
               IN_ONLYDIR | kFileChanges | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }

  bool add_file(const fs::path& path, const OpenedFile& file) override {
    if (holds_nul(path)) return false;
    if (file.sole_name) {
      const auto folder = watch_of_.find(path.parent_path().native());
      if (folder != watch_of_.end() && folders_.contains(folder->second)) return true;
    }
    // One file system check per device, not per file.
    const auto [known, fresh] = local_devices_.try_emplace(file.identity.device, false);
    if (fresh) known->second = reports_every_change(path);
    if (!known->second) return false;
    return add(path, false, kFileChanges);
  }

  bool take_changes(std::vector<fs::path>& changed) override {
    bool complete = true;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: nothing more
      for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        at += sizeof event + event.len;
        if ((event.mask & IN_Q_OVERFLOW) != 0) complete = false;
        const auto it = paths_.find(event.wd);
        if (it == paths_.end()) continue;
        // The name is padded with NULs.
        const std::string_view child(name, event.len == 0 ? 0 : ::strnlen(name, event.len));
        constexpr std::uint32_t kNames = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        for (const fs::path& path : it->second) {
          if (child.empty() || (event.mask & kNames) != 0) changed.push_back(path);
          if (!child.empty()) changed.push_back(path.native() + "/" + std::string(child));
        }
        if ((event.mask & IN_IGNORED) != 0) {
          for (const fs::path& path : it->second) watch_of_.erase(path.native());
          folders_.erase(it->first);
          paths_.erase(it);
        }
      }
    }
    return complete;
  }

 private:
  static constexpr std::uint32_t kFileChanges =
      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

  bool add(const fs::path& path, bool folder, std::uint32_t mask) {
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0) return false;
    const auto [was, fresh] = watch_of_.try_emplace(path.native(), wd);
    if (!fresh && was->second != wd) {
      // The path names another file than when it was added: the old one is forgotten.
      const auto old = paths_.find(was->second);
      if (old != paths_.end()) {
        std::erase(old->second, path);
        if (old->second.empty()) {
          (void)::inotify_rm_watch(fd_, old->first);
          folders_.erase(old->first);
          paths_.erase(old);
        }
      }
      was->second = wd;
    }
    std::vector<fs::path>& paths = paths_[wd];
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    if (folder) folders_.insert(wd);
    return true;
  }

  int fd_;
  std::unordered_map<int, std::vector<fs::path>> paths_;   // by watch descriptor
  std::unordered_set<int> folders_;                        // the descriptors of folders
  StringMap<int> watch_of_;                                // watch descriptor by path
  std::unordered_map<std::uint64_t, bool> local_devices_;  // reports_every_change, by device
};

// A submission and completion queue of io_uring, driven through its two system calls: requests
// are queued, then submitted together and waited for together.
class Ring {
 public:
  static std::unique_ptr<Ring> make(unsigned entries) {
    io_uring_params params{};
    const int fd = static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
    if (fd < 0) return nullptr;  // no io_uring here, or not allowed
    auto ring = std::unique_ptr<Ring>(new Ring(fd, params));
    if (ring->sqes_ == nullptr) return nullptr;
    return ring;
  }
  ~Ring() {
    if (sqes_ != nullptr) ::munmap(sqes_, sqes_size_);
    if (rings_ != MAP_FAILED) ::munmap(rings_, rings_size_);
    ::close(fd_);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  [[nodiscard]] unsigned capacity() const { return entries_; }

  // Queues a request; its result comes back under `user`, which is below capacity().
  io_uring_sqe& queue(std::uint8_t opcode, int fd, std::uint64_t user) {
    const unsigned slot = tail_ & sq_mask_;
    io_uring_sqe& sqe = sqes_[slot];
    std::memset(&sqe, 0, sizeof sqe);
    sqe.opcode = opcode;
    sqe.fd = fd;
    sqe.user_data = user;
    sq_array_[slot] = slot;
    ++tail_;
    ++queued_;
    return sqe;
  }

  // Submits what is queued and waits for all of it: results[user] gets each request's result.
  // False when the ring failed: what it took was still waited for and has its result, the rest
  // was never started; the ring is then not to be used again.
  bool run(std::vector<std::int32_t>& results) {
    std::atomic_ref<unsigned>(*sq_tail_).store(tail_, std::memory_order_release);
    const unsigned queued = std::exchange(queued_, 0);
    unsigned submitted = 0;
    unsigned seen = 0;
    bool failed = false;
    while (seen < submitted || (!failed && submitted < queued)) {
      const long n = ::syscall(__NR_io_uring_enter, fd_, failed ? 0u : queued - submitted, 1u,
                               unsigned{IORING_ENTER_GETEVENTS}, nullptr, std::size_t{0});
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (n == 0 && !failed && seen == submitted)) {
        if (failed || seen == submitted) return false;
        failed = true;  // the requests taken are waited for
        continue;
      }
      if (!failed) submitted += static_cast<unsigned>(n);
      unsigned head = *cq_head_;
      const unsigned tail = std::atomic_ref<unsigned>(*cq_tail_).load(std::memory_order_acquire);
      for (; head != tail; ++head, ++seen) {
        const io_uring_cqe& cqe = cqes_[head & cq_mask_];
        if (cqe.user_data < results.size()) results[cqe.user_data] = cqe.res;
      }
      std::atomic_ref<unsigned>(*cq_head_).store(head, std::memory_order_release);
    }
    return !failed;
  }

 private:
  Ring(int fd, const io_uring_params& p) : fd_(fd), entries_(p.sq_entries) {
    // One mapping for both queues (every kernel that has the requests used here maps them so).
    if ((p.features & IORING_FEAT_SINGLE_MMAP) == 0) return;
    rings_size_ = std::max<std::size_t>(p.sq_off.array + p.sq_entries * sizeof(unsigned),
                                        p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe));
    rings_ = ::mmap(nullptr, rings_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                    IORING_OFF_SQ_RING);
    if (rings_ == MAP_FAILED) return;
    sqes_size_ = p.sq_entries * sizeof(io_uring_sqe);
    void* sqes = ::mmap(nullptr, sqes_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                        IORING_OFF_SQES);
    if (sqes == MAP_FAILED) return;
    char* base = static_cast<char*>(rings_);
    sq_tail_ = reinterpret_cast<unsigned*>(base + p.sq_off.tail);
    sq_mask_ = *reinterpret_cast<unsigned*>(base + p.sq_off.ring_mask);
    sq_array_ = reinterpret_cast<unsigned*>(base + p.sq_off.array);
    cq_head_ = reinterpret_cast<unsigned*>(base + p.cq_off.head);
    cq_tail_ = reinterpret_cast<unsigned*>(base + p.cq_off.tail);
    cq_mask_ = *reinterpret_cast<unsigned*>(base + p.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(base + p.cq_off.cqes);
    tail_ = *sq_tail_;
    sqes_ = static_cast<io_uring_sqe*>(sqes);
  }

  int fd_;
  unsigned entries_;
  void* rings_ = MAP_FAILED;
  std::size_t rings_size_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  std::size_t sqes_size_ = 0;
  unsigned* sq_tail_ = nullptr;
  unsigned sq_mask_ = 0;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned cq_mask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
  unsigned tail_ = 0;    // the submission queue's tail, as queued so far
  unsigned queued_ = 0;  // requests queued since the last run
};

}  // namespace

void read_listed_files(
    const std::vector<fs::path>& paths, const std::vector<bool>& listed,
    const std::function<void(std::size_t, const OpenedFile&, std::string_view)>& done) {
  // Up to 64 files at a time are opened with one request to the system, read with another (each
  // read asks for one byte more than the size, to see the end) and closed with a third, into one
  // buffer whose pages are backed at once. Each is looked at with fstat in between: a look
  // through the ring would be handed to a kernel thread, which costs more than the call.
  constexpr unsigned kBatch = 64;
  constexpr std::uint64_t kLargest = 1 << 20;      // larger files are read in pieces, as usual
  constexpr std::uint64_t kBatchBytes = 8u << 20;  // files past it are read alone
  std::vector<std::size_t> files;                  // of paths
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (listed[i]) files.push_back(i);
  }
  if (files.size() < 2) return;  // one file costs no less in a batch
  // One ring per thread, made at its first batch and kept: making one costs as much as reading
  // a few dozen files. Where none can be made, or one fails, none is asked for again.
  thread_local std::unique_ptr<Ring> ring = Ring::make(kBatch);
  if (!ring || ring->capacity() < kBatch) return;
  constexpr std::int32_t kNotRun = INT32_MIN;
  std::vector<std::int32_t> results(kBatch);
  std::vector<int> fds(kBatch);
  std::vector<struct stat> stats(kBatch);
  std::vector<std::uint64_t> at(kBatch);  // where each file's bytes go in the buffer
  std::vector<bool> reading(kBatch);
  std::unique_ptr<char[]> buffer;
  std::uint64_t buffer_size = 0;
  for (std::size_t from = 0; from < files.size(); from += kBatch) {
    const auto n = static_cast<unsigned>(std::min<std::size_t>(kBatch, files.size() - from));
    std::fill_n(results.begin(), n, kNotRun);
    for (unsigned k = 0; k < n; ++k) {
      const fs::path& path = paths[files[from + k]];
      if (holds_nul(path)) continue;
      io_uring_sqe& sqe = ring->queue(IORING_OP_OPENAT, AT_FDCWD, k);
      sqe.addr = reinterpret_cast<std::uintptr_t>(path.c_str());
      sqe.open_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    }
    bool ran = ring->run(results);
    std::uint64_t total = 0;
    for (unsigned k = 0; k < n; ++k) {
      fds[k] = results[k] >= 0 ? results[k] : -1;
      const struct stat& st = stats[k];
      reading[k] = ran && fds[k] >= 0 && ::fstat(fds[k], &stats[k]) == 0 && S_ISREG(st.st_mode) &&
                   static_cast<std::uint64_t>(st.st_size) <= kLargest &&
                   total + static_cast<std::uint64_t>(st.st_size) + 1 <= kBatchBytes;
      if (!reading[k]) continue;
      at[k] = total;
      total += static_cast<std::uint64_t>(st.st_size) + 1;
    }
    if (total > buffer_size) {
      buffer.reset(new char[total]);
      buffer_size = total;
      prefault(buffer.get(), total);
    }
    std::fill_n(results.begin(), n, kNotRun);
    for (unsigned k = 0; k < n; ++k) {
      if (!reading[k]) continue;
      io_uring_sqe& sqe = ring->queue(IORING_OP_READ, fds[k], k);
      sqe.addr = reinterpret_cast<std::uintptr_t>(buffer.get() + at[k]);
      sqe.len = static_cast<std::uint32_t>(stats[k].st_size + 1);
    }
    ran = ran && ring->run(results);
    // Whole when the read gave the size the file had when it was opened, and no more.
    for (unsigned k = 0; k < n; ++k)
      reading[k] = ran && reading[k] && results[k] == stats[k].st_size;
    // Closed through the ring while it works; a file it did not take is closed here.
    std::fill_n(results.begin(), n, kNotRun);
    for (unsigned k = 0; ran && k < n; ++k) {
      if (fds[k] >= 0) ring->queue(IORING_OP_CLOSE, fds[k], k);
    }
    ran = ran && ring->run(results);
    for (unsigned k = 0; k < n; ++k) {
      if (fds[k] >= 0 && results[k] == kNotRun) ::close(fds[k]);
    }
    for (unsigned k = 0; k < n; ++k) {
      if (!reading[k]) continue;
      done(files[from + k], OpenedFile{identity_of(stats[k]), stats[k].st_nlink == 1},
           std::string_view(buffer.get() + at[k], static_cast<std::size_t>(stats[k].st_size)));
    }
    if (!ran) {
      ring.reset();
      return;
    }
  }
}

std::unique_ptr<Watch> make_watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<InotifyWatch>(fd);
}
#else
std::unique_ptr<Watch> make_watch() {
  return nullptr;
}

void read_listed_files(
    const std::vector<fs::path>&, const std::vector<bool>&,
    const std::function<void(std::size_t, const OpenedFile&, std::string_view)>&) {}
#endif

std::int64_t wall_clock_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

std::optional<std::string> replace_file_content(const fs::path& path, std::string_view content) {
  const auto failure = [&](const std::string& what, int err) {
    return "writing " + path.string() + ": " + what + ": " + std::strerror(err);
  };
  std::error_code ec;
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) return failure("resolving the link", ec.value());
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return failure("stat", errno);
  // The file is replaced, not written into, so the directory's permission would let a file the
  // user may not write be rewritten all the same: ask about the file itself.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return "writing " + path.string() + ": " + std::strerror(errno);

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: g++ 12 at -O3 misreads a chain of + here as an overlapping copy.
  std::string name = ".";
  name += target.filename().native();
  name += ".orvel-fix-XXXXXX";
  std::string temp = (dir / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure("creating a temporary file", errno);

  int err = 0;
  std::string step;
  // Owner and group first: changing them may clear the set-user-ID and set-group-ID bits,
  // which the mode then restores.
  struct stat temp_st {};
  if (::fstat(fd, &temp_st) != 0 || ((temp_st.st_uid != st.st_uid || temp_st.st_gid != st.st_gid) &&
                                     ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
    err = errno;
    step = "keeping the owner and group";
  }
  if (err == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) {
    err = errno;
    step = "setting the mode";
  }
  for (std::size_t done = 0; err == 0 && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      step = "writing the temporary file";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) {
    err = errno;
    step = "writing the temporary file";
  }
  if (::close(fd) != 0 && err == 0) {
    err = errno;
    step = "writing the temporary file";
  }
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    step = "renaming the temporary file";
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    return failure(step, err);
  }
  return std::nullopt;
}

bool exists(const std::string& path) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::size_t> walk_floor(const fs::path& path) {
  return path.has_root_directory() ? 1 : 0;
}

std::optional<fs::path> path_of_file_uri(std::string_view host, std::string_view path) {
  if (!host.empty() && host != "localhost") return std::nullopt;
  // A decoded NUL would silently cut the path short in every system call.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return fs::path(std::string(path));
}

FileUriParts file_uri_parts(const fs::path& path) {
  return {{}, path.native()};
}

fs::path path_from_utf8(std::string_view utf8) {
  return fs::path(std::string(utf8));
}

std::string path_to_utf8(const fs::path& path) {
  return path.native();
}

}  // namespace orvel::platform
