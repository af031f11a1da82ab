// Fans several button-event queues into one.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "cmd/lumbra/appMain/components.hpp"

namespace appMain {

// The merged queue and the threads that feed it (they end when every input is closed, and
// the output is closed then). Keep it alive as long as the queue is used.
struct Merged {
  std::shared_ptr<ButtonQueue> queue;
  std::vector<std::jthread> forwarders;
};

// One input: that queue itself, with no thread. Otherwise a hand-over queue fed by one
// thread per input; an empty list gives a queue that is closed at once.
Merged Merge(const std::vector<std::shared_ptr<ButtonQueue>>& inputs);

}  // namespace appMain
