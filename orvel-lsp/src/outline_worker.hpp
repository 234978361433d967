// Document outlines off the serving thread. An outline request is answered at once when the
// outline of that very text is remembered; otherwise it is computed on a thread of its own, from
// the text the request saw, so that a long parse never delays the analysis of later changes.
// Each document's parse is kept between requests and updated incrementally after a change.
//
// Editors ask for the outline right after opening a document (an outline view, breadcrumbs), and
// around every change, often just before the next one. So a document's first text is outlined as
// soon as its diagnostics are out, and once its outline has been asked for, so is each new text:
// the next request finds it remembered, or joins the work already under way on its text, and waits
// for no more than the rest of an incremental update, never for a change's analysis. Nothing waits
// for the serving thread to fall idle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

  // Starts the thread, and returns once the thread has made its first allocation (which gives it
  // its malloc arena, see main.cpp); throws std::system_error when it cannot.
  void start();
  // Answers `reply` with the document symbols of `text`, the text of `uri` when the request
  // arrived: now, when that text's outline is remembered, or from the worker thread once it is
  // made. A request cancelled while its outline is made only for it is answered as cancelled
  // at once, even in the middle of the parse; otherwise when the work it joined ends.
  void request(const std::string& uri, Text text, Reply reply);
  // `text` is the new text of `uri`. Once the document's outline has been asked for, it is made
  // ahead of the next request.
  void changed(const std::string& uri, Text text);
  // `uri` was opened with `text`: its outline is made ahead of the first request.
  void opened(const std::string& uri, Text text);
  // The document was closed: its outline and parse are forgotten.
  void forget(const std::string& uri);
  // Waits until every request made so far has been answered.
  void drain();

 private:
  struct Job {
    std::string uri;
    Text text;                   // null: forget the document
    std::vector<Reply> replies;  // none: made ahead of a request
    bool opening = false;        // made ahead for a document just opened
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

  // Queues `text` of `uri` to be made ahead of a request, replacing a version queued for the same
  // purpose; with mutex_ held.
  void make_ahead(const std::string& uri, Text text, bool opening);
  void run();
  void make(Job& job);
  // Runs `parse` (given the flag it stops at) until it gives the outline, or nobody waits for it
  // any more: the worker stops, the document was closed, or every request on it was cancelled.
  template <class Parse>
  std::optional<std::vector<md::OutlineEntry>> until_made(Job& job, Parse&& parse);
  // The flag the parse for `job` watches, with mutex_ held: the request's own when it is made for
  // that one request alone, so that its cancellation stops it; abandon_ otherwise.
  CancelFlag* watch(Job& job);
  // Answers `replies` with `json`, or as cancelled when it is null or they were; empties them.
  void settle(std::vector<Reply>& replies, const std::shared_ptr<const std::string>& json);
  Tracked& tracked_for(const std::string& uri, std::size_t bytes);
  // The remembered outline of `text`, with mutex_ held.
  std::shared_ptr<const std::string> remembered(const std::string& uri, const Text& text) const;

  const OutlineLimits limits_;

  std::mutex mutex_;
  std::condition_variable started_;
  bool running_thread_ = false;
  std::condition_variable work_;
  std::condition_variable answered_;  // no request waits for its answer
  std::deque<Job> jobs_;
  Job* running_ = nullptr;   // the job being made, whose replies requests may join
  std::size_t waiting_ = 0;  // requests not answered yet
  bool stopping_ = false;
  // Set to stop the parse in progress when nobody waits for it any more (the worker stops, or the
  // document it is made ahead for was closed); cleared at the start of every job.
  CancelFlag abandon_{0};
  CancelFlag* watched_ = nullptr;  // the flag the parse in progress watches
  StringMap<Remembered> results_;
  StringSet asked_;  // documents whose outline has been asked for, made ahead after a change

  // The worker thread's own.
  StringMap<Tracked> tracked_;
  std::uint64_t clock_ = 0;

  std::thread thread_;
};

}  // namespace orvel::lsp
