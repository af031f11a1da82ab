#include "internal/ui/toolkit/qtExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace toolkit {

namespace {

// Work handed to the UI thread and what became of it.
struct syncTask {
  std::mutex m;
  std::condition_variable_any cv;
  bool started = false;
  bool done = false;
  bool dropped = false;  // the caller gave up, or the application went with the work unrun
};

// One piece of queued work: what to run on the UI thread, and what to do instead when the
// application goes before it ran (tell a waiting caller; nothing for posted work).
struct queuedWork {
  std::function<void()> run;
  std::function<void()> drop;
};

// The work waiting for the UI thread, oldest first. Qt's event queue carries only a wake-up
// per piece of work, a call object without data; the work itself passes through this queue
// under its mutex. The wake-up is built and posted under the same mutex, and the UI thread
// takes it before anything else, so every hand-over is ordered by a lock that the thread
// sanitizer sees (Qt's own locks are invisible to it). There is one UI thread per process,
// so one queue serves every executor.
std::mutex queueMutex;
std::deque<queuedWork> queue;

// On the UI thread: runs the oldest piece of work.
void runOne() {
  queuedWork work;
  {
    std::lock_guard lock(queueMutex);
    if (queue.empty()) {
      return;
    }
    work = std::move(queue.front());
    queue.pop_front();
  }
  work.run();
}

// When the application is destroyed: its queued wake-ups are gone, so the work still queued
// will never run.
void dropAll() {
  std::deque<queuedWork> left;
  {
    std::lock_guard lock(queueMutex);
    left.swap(queue);
  }
  for (queuedWork& work : left) {
    if (work.drop) {
      work.drop();
    }
  }
}

void enqueue(QCoreApplication* app, queuedWork work) {
  std::lock_guard lock(queueMutex);
  queue.push_back(std::move(work));
  QMetaObject::invokeMethod(
      app, [] { runOne(); }, Qt::QueuedConnection);
}

// Runs the task on the UI thread unless the caller has given up on it.
void runTask(syncTask& task, const std::function<void()>& fn) {
  {
    std::lock_guard lock(task.m);
    if (task.dropped) {
      return;
    }
    task.started = true;
  }
  fn();
  std::lock_guard lock(task.m);
  task.done = true;
  task.cv.notify_all();
}

void dropTask(syncTask& task) {
  std::lock_guard lock(task.m);
  if (!task.started) {
    task.dropped = true;
    task.cv.notify_all();
  }
}

}  // namespace

QtUiExecutor::QtUiExecutor() {
  // Once per application, however many executors there are.
  qRemovePostRoutine(dropAll);
  qAddPostRoutine(dropAll);
}

bool QtUiExecutor::OnUiThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void QtUiExecutor::Post(std::function<void()> fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  if (QCoreApplication* app = QCoreApplication::instance()) {
    enqueue(app, queuedWork{std::move(fn), {}});
  }
}

bool QtUiExecutor::RunSync(std::function<void()> fn,
                           std::optional<std::chrono::nanoseconds> timeout, std::stop_token stop) {
  if (OnUiThread()) {
    fn();
    return true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    return false;
  }
  auto task = std::make_shared<syncTask>();
  enqueue(app, queuedWork{[task, fn = std::move(fn)] { runTask(*task, fn); },
                          [task] { dropTask(*task); }});
  std::unique_lock lock(task->m);
  const auto settled = [&] { return task->done || (task->dropped && !task->started); };
  if (timeout) {
    task->cv.wait_for(lock, stop, *timeout, settled);
  } else {
    task->cv.wait(lock, stop, settled);
  }
  if (task->done) {
    return true;
  }
  if (!task->started) {
    task->dropped = true;
    return false;
  }
  // Started: wait for it to end whatever the time-out said.
  task->cv.wait(lock, [&] { return task->done; });
  return true;
}

void QtUiExecutor::RunPending() {
  if (OnUiThread()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
}

}  // namespace toolkit
