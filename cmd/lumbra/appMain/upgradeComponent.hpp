// The upgrade manager as the builder runs it: upgrade::Upgrade over the configuration, the
// display (its upgrade questions and progress, reached on the UI thread), the runtime's
// reboot request, the application's command runner and clock.
#pragma once

#include <memory>

#include "cmd/lumbra/appMain/components.hpp"
#include "cmd/lumbra/appMain/contracts.hpp"
#include "internal/config/config.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/upgrade/upgrade.hpp"

namespace appMain {

class UpgradeComponent final : public Component {
 public:
  // runtime: none drops the reboot request.
  UpgradeComponent(dbg::Logger& logger, const config::Config& config, tpupgrade::displayer& display,
                   RuntimeInterfacer* runtime, platform::CommandRunner& runner,
                   platform::Clock& clock)
      : config_(config),
        reboot_(runtime),
        manager_(upgrade::Upgrade::New(logger, config_, display, reboot_, options(runner, clock))) {
  }

  std::string_view Name() const override { return "upgrade"; }
  helpers::Error Init() override {
    manager_->Init();
    return {};
  }
  void Update() override { manager_->Update(); }
  helpers::Error Close() override { return manager_->Close(); }

 private:
  class RebootRequest final : public upgrade::rebooter {
   public:
    explicit RebootRequest(RuntimeInterfacer* r) : r_(r) {}
    void Reboot() override {
      if (r_ != nullptr) {
        r_->Reboot();
      }
    }

   private:
    RuntimeInterfacer* r_;
  };

  static upgrade::Options options(platform::CommandRunner& runner, const platform::Clock& clock) {
    upgrade::Options opts;
    opts.Runner = &runner;
    opts.Clock = &clock;
    return opts;
  }

  upgrade::ConfigerFor<config::Config> config_;
  RebootRequest reboot_;
  std::unique_ptr<upgrade::Upgrade> manager_;
};

}  // namespace appMain
