// What the upgrade manager (upgrade.hpp) needs of the rest of the system, each as a small
// interface, and what it learns from an update archive.
//
// The display's side is tpupgrade::displayer. The providers of the application are bound with
// the adapters below (ConfigerFor, RebooterFor); tests give fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

// The kinds of archive: an application image (written to the boot slot not running) or the
// boot loader.
inline constexpr std::string_view kApplication = "Application";
inline constexpr std::string_view kBootloader = "Bootloader";

// The archive member that describes it.
inline constexpr std::string_view kDescriptionName = "sw-description";

// What an archive's description says.
struct UpgradeInfo {
  std::string upgradeType;  // kApplication or kBootloader
  std::string version;

  // {Bootloader "1.2.0"}: the version from the archive quoted.
  std::string String() const { return "{" + upgradeType + " " + helpers::Quote(version) + "}"; }
  friend bool operator==(const UpgradeInfo&, const UpgradeInfo&) = default;
};

// The description has no version line: "Version not found" (recognised by identity).
const helpers::Error& ErrVersionNotFound();

// The configuration: the upgrade section (the progress socket's path).
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::UpgradeConfig UpgradeSettings() const = 0;
};

// The application's runtime: the reboot after a successful install.
class rebooter {
 public:
  virtual ~rebooter() = default;
  virtual void Reboot() = 0;
};

// The installer's progress while an application image is written (swupdate::UpgradeProgress
// in the product).
class updateReporter {
 public:
  virtual ~updateReporter() = default;
  virtual bool IsRunning() = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // The next record to show, or none.
  virtual std::optional<tpupgrade::UpgradeProgress> Update() = 0;
};

// The archive and the installer (FileHandler in the product). May be called from the
// manager's main-loop thread and its install worker, one call at a time.
class upgradeFileHandler {
 public:
  virtual ~upgradeFileHandler() = default;
  // Extracts the member of the archive into a fresh private folder and answers the
  // extracted file's path.
  virtual helpers::Result<std::string> ExtractFile(const std::string& archive,
                                                   std::string_view member) = 0;
  // The size of the regular file at path; 0 when it is none or cannot be examined.
  virtual std::uint64_t GetSize(const std::string& path) = 0;
  // Reads the extracted description.
  virtual helpers::Result<UpgradeInfo> GetUpdateInfo(const std::string& path) = 0;
  // Writes the boot loader and waits for the installer.
  virtual helpers::Error InstallBootloader(const std::string& path) = 0;
  // Starts the installer on the other boot slot and returns without waiting.
  virtual helpers::Error StartInstall(const std::string& path) = 0;
};

// Binds any provider of UpgradeSettings (the configuration) to configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(const C& c) : c_(c) {}
  tpconfig::UpgradeConfig UpgradeSettings() const override { return c_.UpgradeSettings(); }

 private:
  const C& c_;
};

// Binds any provider of Reboot (the runtime interface) to rebooter.
template <typename R>
class RebooterFor final : public rebooter {
 public:
  explicit RebooterFor(R& r) : r_(r) {}
  void Reboot() override { r_.Reboot(); }

 private:
  R& r_;
};

}  // namespace upgrade
