// What the builder knows of the objects it builds: their lifecycle steps, and the few roles
// it calls itself (storage's activity rows, the serial numbers of the banner, the display
// on the UI thread and the exit road, the button lines). A factory builds the objects and
// wires them to each other (Build in appMain.hpp); the builder runs them in the fixed orders.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "cmd/lumbra/appMain/contracts.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/watchdog/watchdog.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/errors.hpp"

namespace appMain {

// One built object. Every step has a default that does nothing, so an object implements
// just the steps it takes part in.
class Component : public packager {
 public:
  // The object's name in logs and tests ("storage", "display", ...).
  virtual std::string_view Name() const = 0;
  // Start-up work that may fail (only storage's result is examined).
  virtual helpers::Error Init() { return {}; }
  // After every object is built and initialised.
  virtual void InitsComplete() {}
  void Update() override {}
  helpers::Error Close() override { return {}; }
};

class StorageComponent : public Component {
 public:
  virtual void LogUserActivity(tphalStorage::DBActivityType type, const std::string& userID,
                               const std::string& data) = 0;
};

class SerialNumbersComponent : public Component {
 public:
  virtual std::string Box() const = 0;
  virtual std::string SOM() const = 0;
};

// The display, called on the UI thread.
class DisplayComponent : public Component, public UiDisplayer, public ExitAppDisplayer {
 public:
  // Both bases redraw with the same call.
  void UpdateFromUserInput() override = 0;
  using Component::Update;
};

using ButtonQueue = helpers::BoundedQueue<buttons::Event>;

// The button lines.
class GpioComponent : public Component {
 public:
  // The queue of button events (capacity 6); never closed while the application runs.
  virtual std::shared_ptr<ButtonQueue> Buttons() = 0;
  // Polls the lines until stop is requested, checking in with the watchdog on every pass
  // and at least at the participant's wake time.
  virtual void PollForEvents(std::stop_token stop, watchdog::Participant& participant) = 0;
};

}  // namespace appMain
