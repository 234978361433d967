// Waiting for input that another thread can end, and completed writes, on Windows.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "windows/windows.hpp"

namespace orvel::platform {
using windows::os_handle;
using windows::write_whole;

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

}  // namespace orvel::platform
