// The progress reports of the firmware installer.
#pragma once

#include <string>
#include <string_view>

namespace tpupgrade {

enum class UpgradeState : int {
  Initialising = 0,
  InitialiseFail = 1,
  UnknownState = 2,
  Connecting = 3,
  InProgress = 4,
  Failed = 5,
  Successful = 6,
  Done = 7,
};

// "Initialising", "Initialise Fail", "UnknownState", "Connecting", "In Progress", "Failed",
// "Successful", "Done"; "Undefined State" for any other value.
std::string_view String(UpgradeState s);

// One progress report of the installer.
struct UpgradeProgress {
  std::string UpgradeType{};
  UpgradeState State = UpgradeState::Initialising;
  int Progress = 0;  // percent
  std::string Information{};

  // UpgradeType: 'firmware', State: 'In Progress', Progress: 40, Info: 'writing'
  std::string String() const;

  friend bool operator==(const UpgradeProgress&, const UpgradeProgress&) = default;
};

}  // namespace tpupgrade
