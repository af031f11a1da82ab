/*
 * Fakes GPIO ports: each FakePort keeps its added lines (button id, handler, level) and per-line
 * failures under its own mutex. FakePorts hands out an opener that makes a new FakePort per call
 * and copies onto it any AddPin failures registered for its chip. It keeps every port, so tests
 * can find the latest port of a chip. FakePorts::Edge maps a button to its pad, then to that port
 * and line, and plays the edge there.
 */
#include "internal/testsupport/fakePort.hpp"

#include <cerrno>
#include <utility>

#include "vorrel/helpers/osError.hpp"

namespace testsupport {

helpers::Error FakePort::AddPin(int line, buttons::ID id, inputs::Handler handler) {
  std::lock_guard lock(m_);
  // A configured failure is checked first and the line is not recorded, so Lines omits it.
  if (auto it = addErrs_.find(line); it != addErrs_.end()) {
    return helpers::Wrap(it->second, "error initializing line");
  }
  if (lines_.contains(line)) {
    return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(EBUSY)), "error initializing line");
  }
  // Lines start at level 1, as Edge sets for rising.
  lines_.emplace(line, FakePort::line{id, std::move(handler), 1});
  return {};
}

inputs::PinLevel FakePort::ReadPin(int line) {
  std::lock_guard lock(m_);
  auto it = lines_.find(line);
  if (it == lines_.end()) {
    // Level 2 accompanies every error. An unadded line reports "not added" even when a read
    // failure is set for it.
    return {2, helpers::Errorf("pin {} has not been added to port {}", line, chip_)};
  }
  if (auto e = readErrs_.find(line); e != readErrs_.end()) {
    return {2, helpers::Wrap(e->second, "error reading pin")};
  }
  return {it->second.level, {}};
}

void FakePort::Close() {
  std::lock_guard lock(m_);
  // Only the lines are forgotten; add and read failures stay, so they still apply after the lines
  // are added again.
  ++closes_;
  lines_.clear();
}

bool FakePort::Edge(int line, inputs::Direction d, helpers::Time at) {
  inputs::Handler handler;
  buttons::ID id;
  {
    std::lock_guard lock(m_);
    auto it = lines_.find(line);
    if (it == lines_.end()) {
      return false;
    }
    // The level is set before the handler runs, so a handler calling ReadPin sees the new level.
    // The handler is called after the lock is released, which keeps such a call from deadlocking.
    it->second.level = d == inputs::Direction::Falling ? 0 : 1;
    handler = it->second.handler;
    id = it->second.id;
  }
  if (handler) {
    handler(inputs::Event{d, id, at});
  }
  return true;
}

// An unadded line is ignored.
void FakePort::SetLevel(int line, int level) {
  std::lock_guard lock(m_);
  if (auto it = lines_.find(line); it != lines_.end()) {
    it->second.level = level;
  }
}

void FakePort::FailAddPin(int line, helpers::Error cause) {
  std::lock_guard lock(m_);
  addErrs_[line] = std::move(cause);
}

void FakePort::FailRead(int line, helpers::Error cause) {
  std::lock_guard lock(m_);
  readErrs_[line] = std::move(cause);
}

std::vector<int> FakePort::Lines() const {
  std::lock_guard lock(m_);
  std::vector<int> out;
  for (const auto& [offset, l] : lines_) {
    out.push_back(offset);
  }
  return out;
}

int FakePort::Closes() const {
  std::lock_guard lock(m_);
  return closes_;
}

inputs::PortOpener FakePorts::Opener() {
  return [this](int chip,
                std::string_view consumer) -> helpers::Result<std::shared_ptr<inputs::GPIOPort>> {
    std::lock_guard lock(m_);
    if (auto it = failures_.find(chip); it != failures_.end()) {
      return helpers::Fail(helpers::Wrap(it->second, "error initializing new chip"));
    }
    auto port = std::make_shared<FakePort>(chip, std::string(consumer));
    // Failures are copied only when a port is opened, so FailAddPin on FakePorts reaches later
    // ports only.
    for (const auto& [where, cause] : addFailures_) {
      if (where.first == chip) {
        port->FailAddPin(where.second, cause);
      }
    }
    ports_.push_back(port);
    return std::shared_ptr<inputs::GPIOPort>(port);
  };
}

void FakePorts::FailOpen(int chip, helpers::Error cause) {
  std::lock_guard lock(m_);
  failures_[chip] = std::move(cause);
}

void FakePorts::FailAddPin(int chip, int line, helpers::Error cause) {
  std::lock_guard lock(m_);
  addFailures_[{chip, line}] = std::move(cause);
}

std::vector<std::shared_ptr<FakePort>> FakePorts::Ports() const {
  std::lock_guard lock(m_);
  return ports_;
}

std::shared_ptr<FakePort> FakePorts::Port(int chip) const {
  std::lock_guard lock(m_);
  // Searching from the back returns the most recently opened port of the chip.
  for (auto it = ports_.rbegin(); it != ports_.rend(); ++it) {
    if ((*it)->Chip() == chip) {
      return *it;
    }
  }
  return nullptr;
}

int FakePorts::Opens(int chip) const {
  std::lock_guard lock(m_);
  int n = 0;
  for (const auto& p : ports_) {
    n += p->Chip() == chip ? 1 : 0;
  }
  return n;
}

bool FakePorts::Edge(buttons::ID id, inputs::Direction d, helpers::Time at) {
  const std::optional<inputs::PadInfo> info = inputs::LookupPad(id);
  if (!info) {
    return false;
  }
  std::shared_ptr<FakePort> port = Port(info->PortNum);
  // False when no port was ever opened for the pad's chip, or its line was not added there.
  return port && port->Edge(info->PinNum, d, at);
}

}  // namespace testsupport
