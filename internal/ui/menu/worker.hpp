// The menu's worker: one thread that runs long jobs (hot-spot switching, network scans) in
// the order they were handed in, so the UI thread never waits for a service command.
//
// Threads: Post and Close may be called from any thread (not from a job); the jobs run on
// the worker thread, started by the first Post. Close drops the jobs that have not started,
// waits for the running one and joins the thread; no job starts afterwards. A job reports
// back to the UI thread on its own (the menu's post function). One mutex guards the queue
// and the thread handle; it is never held while a job runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace menu {

class jobWorker {
 public:
  jobWorker() = default;
  ~jobWorker() { Close(); }
  jobWorker(const jobWorker&) = delete;
  jobWorker& operator=(const jobWorker&) = delete;

  // Queues the job; false (and the job is dropped) after Close.
  bool Post(std::function<void()> job);
  void Close();

 private:
  void run(std::stop_token stop);

  std::condition_variable_any cv_;  // a job was queued
  std::mutex m_;                    // guards everything below
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  std::jthread thread_;  // started by the first Post
};

}  // namespace menu
