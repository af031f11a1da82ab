/*
 * Tests a bounded queue of ints from one or several threads. The cases cover order and refusal
 * when the queue is full, timed waits at both ends of the duration range, and a close that first
 * drains what is queued. They also cover wakeups by close or stop token, hand-over with zero
 * capacity, and totals under many producers and consumers.
 */
#include "vorrel/helpers/boundedQueue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace helpers {
namespace {

using namespace std::chrono_literals;

TEST(BoundedQueue, KeepsOrderAndRefusesWhenFull) {
  BoundedQueue<int> q(2);
  EXPECT_TRUE(q.TryPush(1));
  EXPECT_TRUE(q.TryPush(2));
  // Capacity 2 is reached, so a third item is refused both at once and after a 1 ms wait, and the
  // size stays 2.
  EXPECT_FALSE(q.TryPush(3));
  EXPECT_FALSE(q.PushFor(3, 1ms));
  EXPECT_EQ(q.Size(), 2u);
  // Items leave in push order; on an empty queue TryPop and a short PopFor give nullopt instead of
  // blocking.
  EXPECT_EQ(q.TryPop(), 1);
  EXPECT_EQ(q.Pop(), 2);
  EXPECT_EQ(q.TryPop(), std::nullopt);
  EXPECT_EQ(q.PopFor(1ms), std::nullopt);
}

// Waits as long or as negative as a duration can be: no overflow of the deadline; the
// longest wait ends with the item or a stop, the most negative one at once.
TEST(BoundedQueue, WaitsAtTheEndsOfTheDurationRange) {
  BoundedQueue<int> q(1);
  EXPECT_TRUE(q.PushFor(1, std::chrono::nanoseconds::max()));
  EXPECT_FALSE(q.PushFor(2, std::chrono::nanoseconds::min()));
  EXPECT_FALSE(q.PushFor(2, std::chrono::milliseconds::min()));
  EXPECT_EQ(q.PopFor(std::chrono::hours::max()), 1);
  EXPECT_EQ(q.PopFor(std::chrono::nanoseconds::min()), std::nullopt);
  // Stop is requested without waiting for the thread to block, so the expectation must hold
  // whether the stop comes before the wait starts or during it.
  std::stop_source stop;
  std::jthread waiter([&] {
    EXPECT_EQ(q.PopFor(std::chrono::nanoseconds::max(), stop.get_token()), std::nullopt);
  });
  stop.request_stop();
  waiter.join();
}

TEST(BoundedQueue, CloseDrainsThenEnds) {
  BoundedQueue<int> q(4);
  q.TryPush(7);
  // Close refuses new items but keeps the one already queued, which Pop still returns before it
  // reports the end.
  q.Close();
  EXPECT_FALSE(q.TryPush(8));
  EXPECT_FALSE(q.Push(8));
  EXPECT_EQ(q.Pop(), 7);
  EXPECT_EQ(q.Pop(), std::nullopt);
}

TEST(BoundedQueue, CloseAndStopWakeBlockedThreads) {
  BoundedQueue<int> q(1);
  std::jthread popper([&] { EXPECT_EQ(q.Pop(), std::nullopt); });
  // The sleep gives the popper time to block in Pop before Close, though it does not make that
  // certain.
  std::this_thread::sleep_for(5ms);
  q.Close();
  popper.join();

  BoundedQueue<int> q2(1);
  std::stop_source stop;
  std::jthread waiter([&] { EXPECT_EQ(q2.Pop(stop.get_token()), std::nullopt); });
  stop.request_stop();
  waiter.join();

  // The queue of one is already full, so Push(2) can only end through the stop token, and then
  // reports false.
  BoundedQueue<int> full(1);
  full.TryPush(1);
  std::stop_source stop2;
  std::jthread pusher([&] { EXPECT_FALSE(full.Push(2, stop2.get_token())); });
  stop2.request_stop();
  pusher.join();
}

TEST(BoundedQueue, HandOverNeedsAWaitingConsumer) {
  // With capacity 0 an item can only pass straight to a consumer that is already waiting.
  BoundedQueue<int> q(0);
  EXPECT_FALSE(q.TryPush(1));  // nobody is waiting
  std::jthread consumer([&] { EXPECT_EQ(q.PopFor(5s), 42); });
  // The push succeeds once the consumer waits; it never parks the item in the queue.
  EXPECT_TRUE(q.PushFor(42, 5s));
  consumer.join();
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_FALSE(q.TryPush(2));
}

TEST(BoundedQueue, ManyProducersAndConsumersLoseNothing) {
  BoundedQueue<int> q(3);
  constexpr int kPerProducer = 2000;
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  {
    std::vector<std::jthread> threads;
    for (int c = 0; c < 3; ++c) {
      threads.emplace_back([&] {
        while (auto v = q.Pop()) {
          sum += *v;
          ++count;
        }
      });
    }
    std::vector<std::jthread> producers;
    for (int p = 0; p < 3; ++p) {
      producers.emplace_back([&] {
        for (int i = 1; i <= kPerProducer; ++i) {
          ASSERT_TRUE(q.Push(i));
        }
      });
    }
    // Clearing joins every producer, so all 3 × 2000 pushes are done before Close; the consumers
    // then drain the rest and leave the block when Pop returns nullopt.
    producers.clear();  // joins
    q.Close();
  }
  EXPECT_EQ(count, 3 * kPerProducer);
  // Each producer pushes 1..2000, whose sum is 2000 × 2001 / 2 = 2001000, so three producers give
  // 6003000.
  EXPECT_EQ(sum, 3L * kPerProducer * (kPerProducer + 1) / 2);
}

}  // namespace
}  // namespace helpers
