// Runs a function when a scope ends, whatever the way out (return, early return or an
// exception unwinding through it). Not copyable.
#pragma once

#include <utility>

namespace halStorage {

template <typename F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

}  // namespace halStorage
