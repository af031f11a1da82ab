// The About page of the base unit (screen mode 14): serial number, firmware, hardware,
// operating-system and boot-loader versions, IP address, gateway, MAC address, disk use,
// regulatory identifier and module serial number.
//
// The fixed rows are read once, when the page is built. Update re-reads the disk and the
// network at most once a second (steady time); the interfaces and the gateway are read,
// and the IP, gateway and MAC rows change, only while the Wi-Fi station reports a
// connection. UI thread only (the display's caller); no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/common/fileHelpers.hpp"
#include "internal/common/netInfo.hpp"
#include "internal/platform/clock.hpp"
#include "internal/ui/display/screens/aboutPage.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "vorrel/helpers/errors.hpp"

namespace screens {

// The board and its software (halSysInfo::SysInfo; sysInfoAdapter wraps one).
class sysInfoer {
 public:
  virtual ~sysInfoer() = default;
  // The board revision (0-15) or why it cannot be read.
  virtual helpers::Result<int> HardwareBoardRevision() = 0;
  virtual std::string BootloaderVersion() = 0;
  virtual std::string RootfsVersion() = 0;
};

// Any object with the three methods of sysInfoer (halSysInfo::SysInfo) as a sysInfoer. The
// object must outlive the adapter.
template <typename Provider>
class sysInfoAdapter final : public sysInfoer {
 public:
  explicit sysInfoAdapter(Provider& provider) : provider_(provider) {}
  helpers::Result<int> HardwareBoardRevision() override {
    return provider_.HardwareBoardRevision();
  }
  std::string BootloaderVersion() override { return provider_.BootloaderVersion(); }
  std::string RootfsVersion() override { return provider_.RootfsVersion(); }

 private:
  Provider& provider_;
};

// The disk and network facts of the machine. The program's provider answers with
// common::DiskUsage::Init, common::SystemNetworkInfo and gateway::DiscoverGateway.
class netInfoer {
 public:
  using IPv4 = std::array<std::uint8_t, 4>;
  virtual ~netInfoer() = default;
  // The figures of the file system holding the path; all 0 when it cannot be queried.
  virtual common::DiskUsage DiskUsage(const std::string& path) = 0;
  // The interfaces with an address (loopback left out), only those up when upOnly is set.
  virtual std::vector<common::NetIntfData> SystemNetworkInfo(bool upOnly) = 0;
  // The default gateway of the routing table.
  virtual helpers::Result<IPv4> DiscoverGateway() = 0;
};

class AboutKestleScreen final : public Screen {
 public:
  // Reads the serial numbers, versions and board revision and builds the page. sysInfo and
  // net must outlive the screen.
  AboutKestleScreen(const ScreenDeps& deps, sysInfoer& sysInfo, netInfoer& net);

  // Disk and network rows (at most once a second), then the frame's refresh.
  void Update() override;
  // No network check is made: only a warning is logged.
  void DoGatewayPing(const std::string& a, const std::string& b) override;
  // {"About": {"Title": "About Kestle", "Details": {caption: value, ...}}}.
  std::string ScreenAsObject() override;

  // The rows, in the order shown.
  enum row : int {
    SerialNum,
    Firmware,
    Hardware,
    OSImage,
    Bootloader,
    IP,
    Gateway,
    MAC,
    DiskUsed,
    FCCID,
    SOMIC,
    rowCount
  };
  const aboutRow& Row(row r) const { return rows_[r]; }

 private:
  toolkit::ContainerPtr buildPage();
  void refreshDisk();
  void refreshNetwork();

  sysInfoer& sysInfo_;
  netInfoer& net_;
  std::array<aboutRow, rowCount> rows_;
  platform::SteadyTime nextNetQryTime_;
};

// The disk-use text: "35% of 7.2GB", "5.3% of 117GB", "--" when total is 0. Each number
// passes through localise.
std::string DiskUsedText(std::uint64_t total, std::uint64_t used,
                         const std::function<std::string(const std::string&)>& localise);

}  // namespace screens
