// Document outlines off the serving thread. An outline request is answered at once when the
// outline of that very text is remembered; otherwise it is computed on a thread of its own, from
// the text the request saw, so that a long parse never delays the analysis of later changes.
// Each document's parse is kept between requests and updated incrementally after a change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "dispatcher.hpp"
#include "document_store.hpp"
#include "orvel/hash.hpp"
#include "orvel/md.hpp"

namespace orvel::lsp {

// How many documents keep their parse between requests. A kept parse holds a copy of the text
// and its syntax trees, several times the text's size; an editor shows the outline of one or a
// few documents at a time, so the least recently outlined beyond these bounds parse afresh.
struct OutlineLimits {
  std::size_t documents = 8;
  std::size_t bytes = std::size_t{16} << 20;  // of text, in all kept parses
};

class OutlineWorker {
 public:
  explicit OutlineWorker(OutlineLimits limits = {});
  // Stops the work in progress, answers every waiting request as cancelled, and joins.
  ~OutlineWorker();
  OutlineWorker(const OutlineWorker&) = delete;
  OutlineWorker& operator=(const OutlineWorker&) = delete;

  // Starts the thread; throws std::system_error when it cannot.
  void start();
  // Answers `reply` with the document symbols of `text`, the text of `uri` when the request
  // arrived: now, when that text's outline is remembered, or later from the worker thread. A
  // cancelled request is answered as cancelled, even in the middle of its parse.
  void request(const std::string& uri, Text text, Reply reply);
  // The document was closed: its outline and parse are forgotten.
  void forget(const std::string& uri);
  // Waits until every request made so far has been answered.
  void drain();
  // While paused, the worker starts no parse (for at most kMaxPause each): the serving thread
  // pauses it while it handles messages, so that a change's diagnostics do not share the
  // processor with an outline requested just before the change.
  void pause();
  void resume();
  static constexpr std::chrono::milliseconds kMaxPause{50};

 private:
  struct Job {
    std::string uri;
    Text text;  // null: forget the document
    std::optional<Reply> reply;
  };
  // The last outline made for a document, as the JSON of its result.
  struct Remembered {
    Text text;
    std::shared_ptr<const std::string> json;
  };
  struct Tracked {
    md::OutlineTracker tracker;
    std::uint64_t last_used = 0;
    std::size_t bytes = 0;
  };

  void run();
  void answer(Job& job);
  md::OutlineTracker& tracker_for(const std::string& uri, std::size_t bytes);
  // The remembered outline of `text`, with mutex_ held.
  std::shared_ptr<const std::string> remembered(const std::string& uri, const Text& text) const;

  const OutlineLimits limits_;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;  // no job waits and none runs
  std::deque<Job> jobs_;
  bool busy_ = false;  // a job is being done
  bool paused_ = false;
  bool stopping_ = false;
  CancelFlag* running_ = nullptr;  // the flag of the request being parsed
  StringMap<Remembered> results_;

  // The worker thread's own.
  StringMap<Tracked> tracked_;
  std::uint64_t clock_ = 0;

  std::thread thread_;
};

}  // namespace orvel::lsp
