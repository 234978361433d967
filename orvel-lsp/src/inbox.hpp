// The inbox: a thread of its own reads frames and parses messages ahead of the serving thread,
// holding at most a bounded amount of them, and applies $/cancelRequest as soon as it arrives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "message.hpp"
#include "orvel/hash.hpp"
#include "transport.hpp"

namespace orvel::lsp {

// How much the inbox reads ahead. When either bound is reached the reader thread stops
// reading, so an editor that sends faster than the server handles is held back by the pipe,
// which is the protocol's own flow control: nothing is dropped and nothing reordered.
struct InboxLimits {
  // Many small messages (cancellations, completion requests typed ahead) must never stall the
  // editor, and each costs little; 64 is far more than an editor has in flight.
  std::size_t messages = 64;
  // A parsed message holds its body and the parser's tape, two to three times the body. Four
  // full-text changes of a 1 MB manuscript fit, so the serving thread never waits for the
  // reader, while a flood of changes stays at a few MiB. A single larger message is still
  // taken when nothing else waits.
  std::size_t bytes = std::size_t{4} << 20;
};

// Sets the cancel flag of every waiting request whose id (JSON text) is `id`; the number marked.
std::size_t mark_cancelled(std::deque<Message>& waiting, std::string_view id);

class Inbox {
 public:
  explicit Inbox(ByteSource& source, InboxLimits limits = {});
  // Stops the reader thread and waits for it.
  ~Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  // Starts the reader thread; throws std::system_error when it cannot.
  void start();
  // The next message, waiting for it; nothing once the input has ended (end of file, a read
  // error or a malformed frame) and every message before that has been taken. A request taken
  // from here stays cancellable through its flag until its message is dropped.
  [[nodiscard]] std::optional<Message> pop();
  // Waits up to `timeout` for a message (or the end of the input); false when none came.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds timeout);
  // Interrupts reading and joins the reader thread; later pops return what is left.
  void stop();

 private:
  void run();
  void cancel(const Message& cancel);  // with mutex_ held

  ByteSource& source_;
  FrameReader reader_;
  const InboxLimits limits_;

  std::mutex mutex_;
  std::condition_variable ready_;  // a message waits, or the input has ended
  std::condition_variable room_;   // the waiting messages fell below the bounds, or stop
  std::deque<Message> waiting_;
  std::size_t waiting_bytes_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  // Requests handed out and perhaps still running, so that a late cancellation reaches them.
  StringMap<std::weak_ptr<CancelFlag>> taken_;

  std::thread thread_;
};

}  // namespace orvel::lsp
