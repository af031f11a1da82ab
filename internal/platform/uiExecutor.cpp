/*
 * Work from other threads is queued as shared Task records under the one mutex m_. The UI thread
 * pops and runs them in RunUntil or Drain, with the lock released while each runs. A finished task
 * is marked done, which wakes RunSync callers through doneCv_. A RunSync that gives up before its
 * task started marks it dropped, so the UI thread skips it. Until BindToCurrentThread is called,
 * every call queues.
 */
#include "internal/platform/uiExecutor.hpp"

namespace platform {

void UiExecutor::BindToCurrentThread() {
  std::lock_guard lock(m_);
  uiThread_ = std::this_thread::get_id();
  bound_ = true;
}

bool UiExecutor::OnUiThread() const {
  std::lock_guard lock(m_);
  return bound_ && uiThread_ == std::this_thread::get_id();
}

void UiExecutor::Post(std::function<void()> fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  {
    std::lock_guard lock(m_);
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    queue_.push_back(std::move(task));
  }
  cv_.notify_all();
}

// On the UI thread fn runs inline, since queuing it there would wait on a queue only that same
// thread can run.
bool UiExecutor::RunSync(std::function<void()> fn, std::optional<std::chrono::nanoseconds> timeout,
                         std::stop_token stop) {
  if (OnUiThread()) {
    fn();
    return true;
  }
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  std::unique_lock lock(m_);
  queue_.push_back(task);
  cv_.notify_all();
  auto finished = [&] { return task->done; };
  if (timeout) {
    doneCv_.wait_for(lock, stop, *timeout, finished);
  } else {
    doneCv_.wait(lock, stop, finished);
  }
  if (task->done) {
    return true;
  }
  // The task is popped and marked started under m_ in one step, so one still unstarted here is
  // either in the queue or gone; setting dropped under the lock guarantees runQueued skips it.
  if (!task->started) {
    task->dropped = true;
    return false;
  }
  // Started: wait for it to end whatever the time-out said.
  doneCv_.wait(lock, [&] { return task->done; });
  return true;
}

std::size_t UiExecutor::runQueued(std::unique_lock<std::mutex>& lock) {
  std::size_t ran = 0;
  while (!queue_.empty()) {
    std::shared_ptr<Task> task = std::move(queue_.front());
    queue_.pop_front();
    if (task->dropped) {
      continue;
    }
    task->started = true;
    // The lock is released around fn because Post and RunSync take m_ through OnUiThread; holding
    // it would deadlock any fn that posts more work.
    lock.unlock();
    task->fn();
    lock.lock();
    task->done = true;
    ++ran;
    doneCv_.notify_all();
  }
  return ran;
}

UiExecutor::Wake UiExecutor::RunUntil(std::chrono::steady_clock::time_point deadline,
                                      std::stop_token stop) {
  std::unique_lock lock(m_);
  const bool work = cv_.wait_until(lock, stop, deadline, [&] { return !queue_.empty(); });
  // Stop is checked before the predicate result, so a stop wins even when work is waiting.
  if (stop.stop_requested()) {
    return Wake::Stopped;
  }
  if (!work) {
    return Wake::Deadline;
  }
  runQueued(lock);
  return Wake::Work;
}

std::size_t UiExecutor::Drain() {
  std::unique_lock lock(m_);
  return runQueued(lock);
}

}  // namespace platform
