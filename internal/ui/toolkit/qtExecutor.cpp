#include "internal/ui/toolkit/qtExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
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
  bool dropped = false;  // the caller gave up, or the event was discarded unrun
};

// Marks the task dropped when the last copy of its runner goes away unrun (the application
// was destroyed with the event still queued), so the caller stops waiting.
struct dropGuard {
  explicit dropGuard(std::shared_ptr<syncTask> t) : task(std::move(t)) {}
  dropGuard(const dropGuard&) = delete;
  dropGuard& operator=(const dropGuard&) = delete;
  ~dropGuard() {
    std::lock_guard lock(task->m);
    if (!task->started) {
      task->dropped = true;
      task->cv.notify_all();
    }
  }

  std::shared_ptr<syncTask> task;
};

// Runs the task on the UI thread unless the caller has given up on it.
class syncRunner {
 public:
  syncRunner(std::shared_ptr<syncTask> task, std::function<void()> fn)
      : guard_(std::make_shared<dropGuard>(std::move(task))),
        fn_(std::make_shared<std::function<void()>>(std::move(fn))) {}

  void operator()() const {
    syncTask& task = *guard_->task;
    {
      std::lock_guard lock(task.m);
      if (task.dropped) {
        return;
      }
      task.started = true;
    }
    (*fn_)();
    std::lock_guard lock(task.m);
    task.done = true;
    task.cv.notify_all();
  }

 private:
  std::shared_ptr<dropGuard> guard_;
  std::shared_ptr<std::function<void()>> fn_;
};

}  // namespace

QtUiExecutor::QtUiExecutor() = default;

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
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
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
  QMetaObject::invokeMethod(app, syncRunner(task, std::move(fn)), Qt::QueuedConnection);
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
