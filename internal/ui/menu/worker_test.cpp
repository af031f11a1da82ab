#include "internal/ui/menu/worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace menu {
namespace {

TEST(JobWorker, RunsJobsInOrderAndDropsWhatHasNotStartedAtClose) {
  jobWorker w;
  std::mutex m;
  std::vector<int> ran;
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(w.Post([&] {
    started.set_value();
    released.wait();
    std::lock_guard lock(m);
    ran.push_back(1);
  }));
  for (int i = 2; i <= 3; ++i) {
    ASSERT_TRUE(w.Post([&, i] {
      std::lock_guard lock(m);
      ran.push_back(i);
    }));
  }
  started.get_future().wait();
  // Close waits for the running job; the two queued behind it never run.
  std::thread closer([&] { w.Close(); });
  // Once the worker takes no more jobs, the queue has been emptied.
  while (w.Post([] {})) {
    std::this_thread::yield();
  }
  release.set_value();
  closer.join();
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_FALSE(w.Post([&] { ran.push_back(4); }));
}

TEST(JobWorker, RunsEveryJobWhileOpen) {
  std::vector<int> ran;
  std::promise<void> last;
  {
    jobWorker w;
    for (int i = 0; i < 5; ++i) {
      w.Post([&ran, i] { ran.push_back(i); });
    }
    w.Post([&last] { last.set_value(); });
    last.get_future().wait();
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace menu
