// Runs work on the UI thread.
//
// The UI thread owns the widget toolkit; every call into the display from another thread
// (main loop, web requests, setting writers) goes through the executor: Post queues it (or
// runs it at once when already on the UI thread), RunSync also waits until it has run.
// The UI thread runs the queued work in RunUntil; tests drive it with Drain.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace platform {

class UiExecutor {
 public:
  // Makes the calling thread the UI thread.
  void BindToCurrentThread();
  bool OnUiThread() const;

  // Runs fn on the UI thread: at once when called there, else queued.
  void Post(std::function<void()> fn);

  // Runs fn on the UI thread and waits until it has run: at once when called there. False
  // when the time-out passes or stop is requested before fn started (fn is then dropped);
  // once started it is waited for.
  bool RunSync(std::function<void()> fn,
               std::optional<std::chrono::nanoseconds> timeout = std::nullopt,
               std::stop_token stop = {});

  enum class Wake { Work, Deadline, Stopped };
  // On the UI thread: waits until work is queued, the deadline passes or stop is requested,
  // then runs whatever is queued. Says why it woke.
  Wake RunUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop);

  // Runs everything queued now (tests); returns how many ran.
  std::size_t Drain();

 private:
  struct Task {
    std::function<void()> fn;
    bool started = false;
    bool done = false;
    bool dropped = false;
  };
  std::size_t runQueued(std::unique_lock<std::mutex>& lock);

  mutable std::mutex m_;
  std::condition_variable_any cv_;      // work queued (for the UI thread)
  std::condition_variable_any doneCv_;  // a task finished (for RunSync callers)
  std::deque<std::shared_ptr<Task>> queue_;
  std::thread::id uiThread_{};
  bool bound_ = false;
};

}  // namespace platform
