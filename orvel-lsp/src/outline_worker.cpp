// The outline worker thread.
#include "outline_worker.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/symbols.hpp"

namespace orvel::lsp {
using analysis::document_symbols;
using analysis::JsonWriter;

namespace {

// Texts are shared between versions that did not change, but an editor may also send the same
// text anew (a change undone, a document opened again).
bool same_text(const Text& a, const Text& b) {
  return a == b || (a && b && *a == *b);
}

std::shared_ptr<const std::string> symbols_json(const std::string& text,
                                                const std::vector<md::OutlineEntry>& outline) {
  JsonWriter w;
  write_json(w, document_symbols(text, outline));
  return std::make_shared<const std::string>(w.take());
}

}  // namespace

OutlineWorker::OutlineWorker(OutlineLimits limits) : limits_(limits) {}

OutlineWorker::~OutlineWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    abandon_.store(1);
    if (watched_ != nullptr) watched_->store(1);
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void OutlineWorker::start() {
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  started_.wait(lock, [&] { return running_thread_; });
}

std::shared_ptr<const std::string> OutlineWorker::remembered(const std::string& uri,
                                                             const Text& text) const {
  const auto it = results_.find(uri);
  return it != results_.end() && same_text(it->second.text, text) ? it->second.json : nullptr;
}

void OutlineWorker::request(const std::string& uri, Text text, Reply reply) {
  std::unique_lock lock(mutex_);
  if (const auto json = remembered(uri, text)) {
    lock.unlock();
    return reply.result([&](JsonWriter& w) { w.raw(*json); });
  }
  asked_.insert(uri);
  ++waiting_;
  // The outline of that text may be under way, or queued: the request joins it.
  if (running_ != nullptr && running_->uri == uri && same_text(running_->text, text) &&
      abandon_.load() == 0) {
    running_->replies.push_back(std::move(reply));
    return;
  }
  for (Job& job : jobs_) {
    if (job.text && job.uri == uri && same_text(job.text, text)) {
      job.replies.push_back(std::move(reply));
      return;
    }
  }
  jobs_.push_back({uri, std::move(text), {}});
  jobs_.back().replies.push_back(std::move(reply));
  lock.unlock();
  work_.notify_one();
}

void OutlineWorker::make_ahead(const std::string& uri, Text text, bool opening) {
  // A version queued ahead of a request nobody made is of no use any more: this one replaces
  // it.
  for (Job& job : jobs_) {
    if (job.text && job.uri == uri && job.replies.empty()) {
      job.text = std::move(text);
      job.opening = job.opening || opening;
      return;
    }
  }
  jobs_.push_back({uri, std::move(text), {}, opening});
}

void OutlineWorker::changed(const std::string& uri, Text text) {
  {
    const std::lock_guard lock(mutex_);
    if (!asked_.contains(uri)) return;
    make_ahead(uri, std::move(text), false);
  }
  work_.notify_one();
}

void OutlineWorker::opened(const std::string& uri, Text text) {
  {
    const std::lock_guard lock(mutex_);
    make_ahead(uri, std::move(text), true);
  }
  work_.notify_one();
}

void OutlineWorker::forget(const std::string& uri) {
  {
    const std::lock_guard lock(mutex_);
    asked_.erase(uri);
    results_.erase(uri);
    std::erase_if(
        jobs_, [&](const Job& job) { return job.text && job.uri == uri && job.replies.empty(); });
    if (running_ != nullptr && running_->uri == uri && watched_ == &abandon_ &&
        running_->replies.empty())
      abandon_.store(1);
    jobs_.push_back({uri, nullptr, {}});
  }
  work_.notify_one();
}

void OutlineWorker::drain() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return stopping_ || waiting_ == 0; });
}

void OutlineWorker::run() {
  tracked_.reserve(limits_.documents + 1);  // the thread's first allocation
  {
    const std::lock_guard lock(mutex_);
    running_thread_ = true;
  }
  started_.notify_one();
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;  // what still waits is answered as cancelled
      job = std::move(jobs_.front());
      jobs_.pop_front();
      if (!job.text) {
        // An outline finished after forget() was called may have been remembered meanwhile.
        results_.erase(job.uri);
      } else if (job.replies.empty() && !job.opening && !asked_.contains(job.uri)) {
        continue;  // made ahead for a document whose parse has been let go since
      } else {
        running_ = &job;
        abandon_.store(0);
      }
    }
    if (job.text) {
      make(job);
    } else {
      tracked_.erase(job.uri);
    }
  }
}

CancelFlag* OutlineWorker::watch(Job& job) {
  if (job.replies.size() == 1 && job.replies.front().cancel_flag() != nullptr)
    return job.replies.front().cancel_flag();
  return &abandon_;
}

void OutlineWorker::settle(std::vector<Reply>& replies,
                           const std::shared_ptr<const std::string>& json) {
  if (replies.empty()) return;
  for (Reply& reply : replies) {
    if (json && !reply.cancelled()) {
      reply.result([&](JsonWriter& w) { w.raw(*json); });
    } else {
      reply.cancelled_error();
    }
  }
  const std::lock_guard lock(mutex_);
  waiting_ -= replies.size();
  replies.clear();
  if (waiting_ == 0) answered_.notify_all();
}

template <class Parse>
std::optional<std::vector<md::OutlineEntry>> OutlineWorker::until_made(Job& job, Parse&& parse) {
  for (;;) {
    CancelFlag* flag = nullptr;
    {
      const std::lock_guard lock(mutex_);
      flag = watched_ = watch(job);
    }
    auto outline = parse(flag);
    std::vector<Reply> cancelled;
    {
      const std::lock_guard lock(mutex_);
      watched_ = nullptr;
      if (outline || stopping_ || flag == &abandon_) return outline;
      // Its one request was cancelled; those that joined it meanwhile still wait.
      std::vector<Reply> live;
      for (Reply& reply : job.replies)
        (reply.cancelled() ? cancelled : live).push_back(std::move(reply));
      job.replies = std::move(live);
    }
    settle(cancelled, nullptr);
    const std::lock_guard lock(mutex_);
    if (job.replies.empty()) return std::nullopt;
  }
}

void OutlineWorker::make(Job& job) {
  Tracked& tracked = tracked_for(job.uri, job.text->size());
  std::shared_ptr<const std::string> json;
  {
    const std::lock_guard lock(mutex_);
    // An earlier job may have made it meanwhile.
    json = remembered(job.uri, job.text);
  }
  if (!json) {
    const auto outline =
        until_made(job, [&](CancelFlag* flag) { return tracked.tracker.outline(*job.text, flag); });
    if (outline) json = symbols_json(*job.text, *outline);
  }
  std::vector<Reply> replies;
  {
    const std::lock_guard lock(mutex_);
    if (json && tracked_.contains(job.uri))
      results_.insert_or_assign(job.uri, Remembered{job.text, json});
    // In the same step as the replies are taken, so that a request made later finds the outline
    // remembered, or makes a job of its own.
    replies = std::exchange(job.replies, {});
    running_ = nullptr;
  }
  settle(replies, json);
}

OutlineWorker::Tracked& OutlineWorker::tracked_for(const std::string& uri, std::size_t bytes) {
  auto it = tracked_.find(uri);
  if (it == tracked_.end()) it = tracked_.emplace(uri, Tracked{}).first;
  it->second.last_used = ++clock_;
  it->second.bytes = bytes;
  // Past a bound, the least recently outlined documents forget their parse.
  const auto over = [&] {
    std::size_t total = 0;
    for (const auto& [_, t] : tracked_) total += t.bytes;
    return tracked_.size() > limits_.documents || (tracked_.size() > 1 && total > limits_.bytes);
  };
  while (over()) {
    const auto oldest = std::min_element(
        tracked_.begin(), tracked_.end(),
        [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
    {
      const std::lock_guard lock(mutex_);
      results_.erase(oldest->first);
      asked_.erase(oldest->first);
    }
    tracked_.erase(oldest);
  }
  return tracked_.find(uri)->second;
}

}  // namespace orvel::lsp
