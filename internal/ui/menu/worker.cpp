/*
 * Runs posted jobs one at a time, in posting order, on one background thread that the first Post
 * starts. Close drops the jobs still queued, stops the thread and waits for a running job to end;
 * after that, Post refuses new jobs.
 */
#include "internal/ui/menu/worker.hpp"

#include <utility>

namespace menu {

bool jobWorker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_);
    if (closed_) {
      return false;
    }
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) {
      // The thread waits for the lock before it looks at the queue.
      thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    }
  }
  cv_.notify_one();
  return true;
}

void jobWorker::Close() {
  std::jthread thread;
  {
    std::lock_guard lock(m_);
    closed_ = true;
    jobs_.clear();
    // The thread is moved out so it can be joined outside the lock, because run must take the lock
    // to see the stop.
    thread = std::move(thread_);
  }
  if (thread.joinable()) {
    thread.request_stop();
    cv_.notify_all();
    thread.join();
  }
}

void jobWorker::run(std::stop_token stop) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_);
      if (!cv_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        return;  // stop requested
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock held, so a job can Post further jobs.
    job();
  }
}

}  // namespace menu
