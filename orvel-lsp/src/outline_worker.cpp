// The outline worker thread.
#include "outline_worker.hpp"

#include <algorithm>
#include <utility>

#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/symbols.hpp"

namespace orvel::lsp {
using analysis::document_symbols;
using analysis::JsonWriter;

namespace {

void answer_with(Reply& reply, const std::string& json) {
  reply.result([&](JsonWriter& w) { w.raw(json); });
}

}  // namespace

OutlineWorker::OutlineWorker(OutlineLimits limits) : limits_(limits) {}

OutlineWorker::~OutlineWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    if (running_ != nullptr) running_->store(1);
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void OutlineWorker::start() {
  thread_ = std::thread([this] { run(); });
}

std::shared_ptr<const std::string> OutlineWorker::remembered(const std::string& uri,
                                                             const Text& text) const {
  const auto it = results_.find(uri);
  return it != results_.end() && it->second.text == text ? it->second.json : nullptr;
}

void OutlineWorker::request(const std::string& uri, Text text, Reply reply) {
  std::unique_lock lock(mutex_);
  if (const auto json = remembered(uri, text)) {
    lock.unlock();
    return answer_with(reply, *json);
  }
  jobs_.push_back({uri, std::move(text), std::move(reply)});
  lock.unlock();
  work_.notify_one();
}

void OutlineWorker::forget(const std::string& uri) {
  {
    const std::lock_guard lock(mutex_);
    results_.erase(uri);
    jobs_.push_back({uri, nullptr, std::nullopt});
  }
  work_.notify_one();
}

void OutlineWorker::pause() {
  const std::lock_guard lock(mutex_);
  paused_ = true;
}

void OutlineWorker::resume() {
  {
    const std::lock_guard lock(mutex_);
    paused_ = false;
  }
  work_.notify_one();
}

void OutlineWorker::drain() {
  std::unique_lock lock(mutex_);
  paused_ = false;
  work_.notify_one();
  idle_.wait(lock, [&] { return stopping_ || (jobs_.empty() && !busy_); });
}

void OutlineWorker::run() {
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;  // what still waits is answered as cancelled
      job.emplace(std::move(jobs_.front()));
      jobs_.pop_front();
      busy_ = true;
      if (job->text) {
        work_.wait_for(lock, kMaxPause, [&] { return stopping_ || !paused_; });
        if (stopping_) return;
      }
    }
    if (!job->text) {
      tracked_.erase(job->uri);
      // An outline finished after forget() was called may have been remembered meanwhile.
      const std::lock_guard lock(mutex_);
      results_.erase(job->uri);
    } else {
      answer(*job);
    }
    job.reset();
    const std::lock_guard lock(mutex_);
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void OutlineWorker::answer(Job& job) {
  Reply& reply = *job.reply;
  if (reply.cancelled()) return reply.cancelled_error();
  {
    const std::lock_guard lock(mutex_);
    // An earlier request for the same text may have made it meanwhile.
    if (const auto json = remembered(job.uri, job.text)) return answer_with(reply, *json);
    running_ = reply.cancel_flag();
  }
  md::OutlineTracker& tracker = tracker_for(job.uri, job.text->size());
  const auto outline = tracker.outline(*job.text, reply.cancel_flag());
  {
    const std::lock_guard lock(mutex_);
    running_ = nullptr;
  }
  if (!outline) return reply.cancelled_error();

  JsonWriter w;
  write_json(w, document_symbols(*job.text, *outline));
  auto json = std::make_shared<const std::string>(w.take());
  {
    const std::lock_guard lock(mutex_);
    if (tracked_.contains(job.uri)) results_.insert_or_assign(job.uri, Remembered{job.text, json});
  }
  answer_with(reply, *json);
}

md::OutlineTracker& OutlineWorker::tracker_for(const std::string& uri, std::size_t bytes) {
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
    }
    tracked_.erase(oldest);
  }
  return tracked_.find(uri)->second.tracker;
}

}  // namespace orvel::lsp
