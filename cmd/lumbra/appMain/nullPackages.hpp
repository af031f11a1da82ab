// Stand-ins for the objects whose packages are not part of the application yet. Each does
// nothing beyond what the builder and the other objects need to run; a package replaces its
// stand-in in the factory when it arrives.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/platform/clock.hpp"

namespace appMain {

// An object with no behaviour of its own.
class NullComponent final : public Component {
 public:
  explicit NullComponent(std::string name) : name_(std::move(name)) {}
  std::string_view Name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace appMain
