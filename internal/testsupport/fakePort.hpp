// GPIO ports for tests: they record what is requested and let a test play edges and levels.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/hal/halGPIO/inputs/inputs.hpp"

namespace testsupport {

class FakePort final : public inputs::GPIOPort {
 public:
  FakePort(int chip, std::string consumer) : chip_(chip), consumer_(std::move(consumer)) {}

  // Records the line (level 1). A line added twice, or one set to fail, gives
  // "error initializing line: ...".
  helpers::Error AddPin(int line, buttons::ID id, inputs::Handler handler) override;
  inputs::PinLevel ReadPin(int line) override;
  // Counts the call and forgets the lines.
  void Close() override;

  // Calls the line's handler with the edge on the calling thread and sets the line's level
  // (falling 0, rising 1). False when the line was never added.
  bool Edge(int line, inputs::Direction d, helpers::Time at = {});
  void SetLevel(int line, int level);
  // Makes AddPin of the line fail with "error initializing line: <cause>".
  void FailAddPin(int line, helpers::Error cause);
  // Makes ReadPin of the line fail with "error reading pin: <cause>".
  void FailRead(int line, helpers::Error cause);

  int Chip() const { return chip_; }
  const std::string& Consumer() const { return consumer_; }
  // The lines added and not yet released by Close, in offset order.
  std::vector<int> Lines() const;
  int Closes() const;

 private:
  struct line {
    buttons::ID id;
    inputs::Handler handler;
    int level = 1;
  };

  const int chip_;
  const std::string consumer_;
  mutable std::mutex m_;  // guards the fields below
  std::map<int, line> lines_;
  std::map<int, helpers::Error> addErrs_;
  std::map<int, helpers::Error> readErrs_;
  int closes_ = 0;
};

// An opener of FakePorts that keeps every port it opened.
class FakePorts {
 public:
  // Opens a new FakePort per call. Must not outlive this object.
  inputs::PortOpener Opener();

  // Makes opening the chip fail with "error initializing new chip: <cause>".
  void FailOpen(int chip, helpers::Error cause);
  // Makes AddPin of the line fail on every port opened for the chip from now on.
  void FailAddPin(int chip, int line, helpers::Error cause);

  // The ports opened, in order.
  std::vector<std::shared_ptr<FakePort>> Ports() const;
  // The last port opened for the chip; none when there is none.
  std::shared_ptr<FakePort> Port(int chip) const;
  // How many ports were opened for the chip.
  int Opens(int chip) const;

  // Plays an edge on the button's line of the last port of its chip. False when the button
  // has no pad or its line was not added.
  bool Edge(buttons::ID id, inputs::Direction d, helpers::Time at = {});

 private:
  mutable std::mutex m_;
  std::vector<std::shared_ptr<FakePort>> ports_;
  std::map<int, helpers::Error> failures_;
  std::map<std::pair<int, int>, helpers::Error> addFailures_;  // by chip and line
};

}  // namespace testsupport
