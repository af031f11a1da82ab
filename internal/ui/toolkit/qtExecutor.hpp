// Runs work on the UI thread through Qt's event loop.
//
// The UI thread is the thread of the QCoreApplication. Post runs the work at once when
// called there and otherwise queues it to the application object, where the UI thread's
// event loop (exec, processEvents, or the canvas's render) runs it. RunSync also waits for
// it, with an optional time-out and stop token: work that has not started when either ends
// is dropped, work that has started is waited for. The same contract as
// platform::UiExecutor, for a UI thread that runs Qt's event loop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace toolkit {

class QtUiExecutor {
 public:
  // Needs the QCoreApplication to exist.
  QtUiExecutor();

  bool OnUiThread() const;
  void Post(std::function<void()> fn);
  bool RunSync(std::function<void()> fn,
               std::optional<std::chrono::nanoseconds> timeout = std::nullopt,
               std::stop_token stop = {});
  // On the UI thread: runs the work queued so far (without waiting for more).
  void RunPending();
};

}  // namespace toolkit
