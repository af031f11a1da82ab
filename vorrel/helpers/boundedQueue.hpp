// BoundedQueue<T>: the one channel type between threads.
//
// A FIFO of at most `capacity` items. Capacity 0 is a hand-over: a push completes only
// when a consumer is waiting in Pop and takes the item. Close() wakes everybody: pushes
// fail from then on, pops drain what is left and then report the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "vorrel/helpers/saturating.hpp"

namespace helpers {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Adds the item when there is room now (for capacity 0: when a consumer is waiting).
  // False when full or closed; the item is then dropped.
  bool TryPush(T item) {
    {
      std::lock_guard lock(m_);
      if (closed_ || !roomLocked()) {
        return false;
      }
      items_.push_back(std::move(item));
    }
    notEmpty_.notify_one();
    return true;
  }

  // Waits for room. False when the queue is closed or the stop token fires first.
  bool Push(T item, const std::stop_token& stop = {}) {
    return pushUntil(std::move(item), stop, std::nullopt);
  }

  // Waits for room at most `timeout` (one too long for the clock to add: without end). False
  // on time-out, close or stop.
  template <typename Rep, typename Period>
  bool PushFor(T item, std::chrono::duration<Rep, Period> timeout,
               const std::stop_token& stop = {}) {
    return pushUntil(std::move(item), stop,
                     SaturatingAdd(std::chrono::steady_clock::now(), timeout));
  }

  // Takes an item when one is there now.
  std::optional<T> TryPop() {
    std::optional<T> out;
    {
      std::lock_guard lock(m_);
      if (items_.empty()) {
        return std::nullopt;
      }
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    notFull_.notify_one();
    return out;
  }

  // Waits for an item. Nothing when the queue is closed and drained, or on stop.
  std::optional<T> Pop(const std::stop_token& stop = {}) { return popUntil(stop, std::nullopt); }

  // Waits for an item at most `timeout`. Nothing on time-out, on stop, or when closed
  // and drained.
  template <typename Rep, typename Period>
  std::optional<T> PopFor(std::chrono::duration<Rep, Period> timeout,
                          const std::stop_token& stop = {}) {
    return popUntil(stop, SaturatingAdd(std::chrono::steady_clock::now(), timeout));
  }

  void Close() {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(m_);
    return closed_;
  }

  std::size_t Size() const {
    std::lock_guard lock(m_);
    return items_.size();
  }

  std::size_t Capacity() const { return capacity_; }

 private:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  // For a hand-over queue every item in the deque is promised to a waiting consumer.
  bool roomLocked() const {
    return capacity_ == 0 ? items_.size() < waitingConsumers_ : items_.size() < capacity_;
  }

  bool pushUntil(T item, const std::stop_token& stop, Deadline deadline) {
    {
      std::unique_lock lock(m_);
      auto ready = [&] { return closed_ || roomLocked(); };
      if (!waitLocked(lock, notFull_, stop, deadline, ready) || closed_) {
        return false;
      }
      items_.push_back(std::move(item));
    }
    notEmpty_.notify_one();
    return true;
  }

  std::optional<T> popUntil(const std::stop_token& stop, Deadline deadline) {
    std::optional<T> out;
    {
      std::unique_lock lock(m_);
      ++waitingConsumers_;
      if (capacity_ == 0) {
        // A producer may be waiting for a consumer to appear.
        notFull_.notify_all();
      }
      auto ready = [&] { return closed_ || !items_.empty(); };
      waitLocked(lock, notEmpty_, stop, deadline, ready);
      --waitingConsumers_;
      // An item handed over while this consumer waited is taken even on time-out or stop,
      // so a hand-over never leaves an item behind.
      if (items_.empty()) {
        return std::nullopt;
      }
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    notFull_.notify_one();
    return out;
  }

  template <typename Ready>
  bool waitLocked(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  const std::stop_token& stop, const Deadline& deadline, Ready ready) {
    if (deadline) {
      return cv.wait_until(lock, stop, *deadline, ready);
    }
    return cv.wait(lock, stop, ready);
  }

  const std::size_t capacity_;
  mutable std::mutex m_;
  std::condition_variable_any notEmpty_;
  std::condition_variable_any notFull_;
  std::deque<T> items_;
  std::size_t waitingConsumers_ = 0;
  bool closed_ = false;
};

}  // namespace helpers
