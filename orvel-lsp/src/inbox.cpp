// The reader thread and its bounded queue.
#include "inbox.hpp"

#include <utility>

namespace orvel::lsp {

std::size_t mark_cancelled(std::deque<Message>& waiting, std::string_view id) {
  std::size_t marked = 0;
  // Every waiting request with this id is marked, duplicates included. Notifications and messages
  // without a flag are passed over.
  for (Message& m : waiting) {
    if (m.kind == Message::Kind::Request && m.cancel && m.id == id) {
      m.cancel->store(1);
      ++marked;
    }
  }
  return marked;
}

Inbox::Inbox(ByteSource& source, InboxLimits limits)
    : source_(source), reader_(source), limits_(limits) {}

Inbox::~Inbox() {
  stop();
}

void Inbox::start() {
  thread_ = std::thread([this] { run(); });
}

void Inbox::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  source_.interrupt();
  if (thread_.joinable()) thread_.join();
}

void Inbox::run() {
  while (auto body = reader_.next()) {
    Message m = parse_message(*body);
    body.reset();
    std::unique_lock lock(mutex_);
    // Cancellations skip the bounds and the queue: they take effect at once, even while the reader
    // would otherwise wait for room.
    if (m.kind == Message::Kind::Notification && m.method == "$/cancelRequest") {
      cancel(m);
      continue;
    }
    room_.wait(lock, [&] {
      // An empty queue always takes the message, so a single message larger than limits_.bytes
      // still gets through.
      return stopping_ || waiting_.empty() ||
             (waiting_.size() < limits_.messages && waiting_bytes_ + m.size <= limits_.bytes);
    });
    // On stop, the message in hand is dropped and the loop ends.
    if (stopping_) break;
    waiting_bytes_ += m.size;
    waiting_.push_back(std::move(m));
    ready_.notify_one();
  }
  const std::lock_guard lock(mutex_);
  // ended_ lets pop return nothing once the queue has drained.
  ended_ = true;
  ready_.notify_one();
}

void Inbox::cancel(const Message& cancel) {
  const auto id = cancelled_id(cancel);
  if (!id) return;
  mark_cancelled(waiting_, *id);
  // A request already handed out is reached through its weak flag, but only while its message
  // still owns the flag.
  if (const auto it = taken_.find(*id); it != taken_.end()) {
    if (const auto flag = it->second.lock()) flag->store(1);
  }
}

bool Inbox::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return ready_.wait_for(lock, timeout, [&] { return !waiting_.empty() || ended_; });
}

std::optional<Message> Inbox::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !waiting_.empty() || ended_; });
  // The queue can only be empty here when the input has ended.
  if (waiting_.empty()) return std::nullopt;
  Message m = std::move(waiting_.front());
  waiting_.pop_front();
  waiting_bytes_ -= m.size;
  if (m.kind == Message::Kind::Request) {
    // Forget the requests that have been answered, so the table stays as small as the number
    // of requests in progress.
    std::erase_if(taken_, [](const auto& entry) { return entry.second.expired(); });
    taken_.insert_or_assign(m.id, m.cancel);
  }
  // The lock is released before notifying, so the woken reader can take the mutex at once.
  lock.unlock();
  room_.notify_one();
  return m;
}

}  // namespace orvel::lsp
