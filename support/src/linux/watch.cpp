// Watching files on Linux: inotify, on the file systems where it hears of every change.
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "orvel/hash.hpp"
#include "posix/posix.hpp"

namespace orvel::platform {
namespace fs = std::filesystem;
using posix::holds_nul;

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

}  // namespace

std::unique_ptr<Watch> make_watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<InotifyWatch>(fd);
}
}  // namespace orvel::platform
