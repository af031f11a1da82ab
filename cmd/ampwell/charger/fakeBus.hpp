// A recording I2C bus for tests: keeps every write as a line in the form the host-run file
// gets ("6b 04 f0 30") and fails the writes to chosen addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/ampwell/charger/i2c.hpp"

namespace charger {

class FakeBus final : public Bus {
 public:
  struct State {
    std::mutex m;
    std::vector<std::string> writes;  // the writes that succeeded
    std::set<std::uint8_t> failing;   // addresses whose writes fail (no acknowledge)
    int failNextWrites = 0;           // the next writes fail whatever the address
    bool closed = false;
  };

  explicit FakeBus(std::shared_ptr<State> state) : state_(std::move(state)) {}

  helpers::Error Write(std::uint8_t address, std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(state_->m);
    if (state_->closed) {
      return helpers::Error::New("bus closed");
    }
    if (state_->failNextWrites > 0) {
      --state_->failNextWrites;
      return helpers::Error::New("remote I/O error");
    }
    if (state_->failing.count(address) != 0) {
      return helpers::Error::New("remote I/O error");
    }
    std::string line = fmt::format("{:02x}", address);
    for (const std::uint8_t b : bytes) {
      line += fmt::format(" {:02x}", b);
    }
    state_->writes.push_back(std::move(line));
    return {};
  }

  helpers::Error Close() override {
    std::lock_guard lock(state_->m);
    state_->closed = true;
    return {};
  }

 private:
  std::shared_ptr<State> state_;
};

// Opens FakeBus instances on one shared state; `openError` set makes open fail.
class FakeOpener final : public i2cOpener {
 public:
  std::shared_ptr<FakeBus::State> state = std::make_shared<FakeBus::State>();
  helpers::Error openError;
  std::vector<std::string> opened;

  helpers::Result<std::unique_ptr<Bus>> open(std::string_view name) override {
    opened.emplace_back(name);
    if (openError) {
      return helpers::Fail(openError);
    }
    return std::unique_ptr<Bus>(std::make_unique<FakeBus>(state));
  }
};

}  // namespace charger
