// The pattern controller: the pattern thread and the hand-over inbox that feeds it.
#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halPWM/halPWM.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/boundedQueue.hpp"

namespace halPWM {

class control final : public controller {
 public:
  // The logger and the clock are not owned.
  control(std::unique_ptr<driver> hal, dbg::Logger& logger,
          platform::Clock& clock = platform::DefaultClock());
  // Stops and joins the thread if that has not been done.
  ~control() override;
  control(const control&) = delete;
  control& operator=(const control&) = delete;

  // Each hands the value to the pattern thread and returns once the thread has it; after
  // stop they return at once.
  void setOnce(std::vector<PwmSetting> steps) override;
  void setPattern(std::vector<PwmSetting> steps) override;
  void setPatternLevel(unsigned level) override;

  // Exports the channel (a failure is logged as a warning) and starts the thread. Only the
  // first call after construction does so.
  void start() override;
  // Asks the thread to end and closes the inbox.
  void stop() override;
  // Waits until the thread has switched the output off and ended.
  void turnOff() override;

 private:
  struct levelMsg {
    unsigned level;
  };
  struct patternMsg {
    std::vector<PwmSetting> steps;
  };
  struct oneShotMsg {
    std::vector<PwmSetting> steps;
  };
  using message = std::variant<levelMsg, patternMsg, oneShotMsg>;

  // The pattern thread.
  void run(std::stop_token stop);

  std::unique_ptr<driver> hal_;
  dbg::Logger& logger_;
  platform::Clock& clock_;
  // Capacity 0: a push completes only when the thread takes the value.
  helpers::BoundedQueue<message> inbox_{0};

  std::mutex m_;  // guards thread_ and stopped_
  std::jthread thread_;
  bool stopped_ = false;
};

}  // namespace halPWM
