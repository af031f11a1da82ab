/*
 * Merge hands back a single input unchanged, a closed empty queue for no inputs, and otherwise
 * starts one jthread per input. Each thread pops from its input and pushes into the shared output
 * until the input closes or stop is requested. The last thread to end closes the output.
 */
#include "cmd/lumbra/appMain/merge.hpp"

#include <atomic>

namespace appMain {

Merged Merge(const std::vector<std::shared_ptr<ButtonQueue>>& inputs) {
  Merged merged;
  if (inputs.size() == 1) {
    merged.queue = inputs.front();
    return merged;
  }
  merged.queue = std::make_shared<ButtonQueue>(0);
  if (inputs.empty()) {
    merged.queue->Close();
    return merged;
  }
  // The counter starts at the number of inputs. fetch_sub returns the old value, so with 3 inputs
  // only the third thread to finish sees 1.
  auto remaining = std::make_shared<std::atomic<std::size_t>>(inputs.size());
  for (const auto& input : inputs) {
    merged.forwarders.emplace_back([input, out = merged.queue, remaining](std::stop_token stop) {
      while (auto event = input->Pop(stop)) {
        if (!out->Push(*event, stop)) {
          break;
        }
      }
      // The last forwarder to end closes the output.
      if (remaining->fetch_sub(1) == 1) {
        out->Close();
      }
    });
  }
  return merged;
}

}  // namespace appMain
