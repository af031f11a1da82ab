/*
 * Fills the base unit's About page from the serial-number service, the config, and the board and
 * network providers. The constructor builds every row and fills the fixed ones once. It also
 * stamps the next query time with the current steady time, so an Update at that same instant reads
 * nothing. Each later Update that finds the steady time strictly past the stamp moves the stamp
 * one second on, re-reads the disk use, and re-reads the network rows while Wi-Fi reports a
 * connection. Every Update then asks the frame for its background refresh, and ScreenAsObject
 * describes all eleven rows under their current captions.
 */
#include "internal/ui/display/screens/aboutKestle.hpp"

#include <chrono>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "vorrel/helpers/strings.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;

constexpr std::string_view kProductWord = "KESTLE";
// Update needs the time to be strictly past the stamp, so a gap of exactly one second is not yet
// enough.
constexpr auto kQueryPeriod = std::chrono::seconds(1);

// Indexed by the row enum, so the order must match it.
constexpr const char* kKestleCaptions[AboutKestleScreen::rowCount] = {
    "SerialNum:", "Firmware:", "Hardware:",  "OS Image:", "Bootloader:", "IP:",
    "Gateway:",   "MAC:",      "Disk Used:", "FCC ID:",   "SOM IC:",
};

// The box serial without the product word in front (any case) and the blanks after it.
std::string boxSerialText(const std::string& raw) {
  // The prefix is matched on the cleaned text in any case: "kestle 1234" gives "1234", while
  // "KEST" is too short and "XKESTLE 1" does not start with it, so both stay whole.
  const std::string serial = ShownText(raw);
  if (serial.size() >= kProductWord.size() &&
      helpers::EqualFold(std::string_view(serial).substr(0, kProductWord.size()), kProductWord)) {
    return std::string(helpers::TrimSpace(std::string_view(serial).substr(kProductWord.size())));
  }
  return serial;
}

std::string hardwareText(const helpers::Result<int>& revision) {
  // A readable revision gives "Board Rev N" and a failed read shows the cleaned error message;
  // either is cut to 18 bytes plus "..." when over 20.
  const std::string text =
      revision ? "Board Rev " + std::to_string(*revision) : ShownText(revision.error().Message());
  return CutUtf8Bytes(text, 20, 18);
}

std::string macText(const std::vector<std::uint8_t>& mac) {
  std::string out;
  for (const std::uint8_t b : mac) {
    if (!out.empty()) {
      out += ':';
    }
    // Two lower-case hex digits per byte, joined by colons; an empty MAC gives an empty text.
    out += fmt::format("{:02x}", b);
  }
  return out;
}

std::string ipv4Text(const std::optional<netInfoer::IPv4>& ip) {
  if (!ip) {
    return "<nil>";  // the text of an absent address
  }
  return fmt::format("{}.{}.{}.{}", (*ip)[0], (*ip)[1], (*ip)[2], (*ip)[3]);
}

}  // namespace

std::string DiskUsedText(std::uint64_t total, std::uint64_t used,
                         const std::function<std::string(const std::string&)>& localise) {
  // An unreadable disk reports total 0, which also keeps the divisions below from dividing by
  // zero.
  if (total == 0) {
    return "--";
  }
  constexpr double kKiB = 1024.0;
  constexpr double kMiB = kKiB * 1024.0;
  constexpr double kGiB = kMiB * 1024.0;
  const auto t = static_cast<double>(total);
  const char* unit = "GB";
  double size = t / kGiB;
  // The unit follows the total alone: KB below 1 MiB, MB below 1 GiB, otherwise GB. So 1 MiB minus
  // one byte is 1023.999 KB, shown as "1024KB".
  if (t < kMiB) {
    unit = "KB";
    size = t / kKiB;
  } else if (t < kGiB) {
    unit = "MB";
    size = t / kMiB;
  }
  // A percentage under 10 and a size under 100 keep one decimal. For example, 2.5 GiB used of
  // 7,730,941,133 bytes is 34.7 %, shown as "35", of 7.2 GB.
  const double percent = 100.0 * static_cast<double>(used) / t;
  return localise(FixedText(percent, percent < 10 ? 1 : 0)) + "% of " +
         localise(FixedText(size, size < 100 ? 1 : 0)) + unit;
}

AboutKestleScreen::AboutKestleScreen(const ScreenDeps& deps, sysInfoer& sysInfo, netInfoer& net)
    : sysInfo_(sysInfo), net_(net) {
  build(deps, FrameFor(M::AboutKestle), [this] { return buildPage(); });
  // Makes the first Update at the build instant do nothing; a refresh needs time strictly later.
  nextNetQryTime_ = clock().Steady();
}

toolkit::ContainerPtr AboutKestleScreen::buildPage() {
  for (int i = 0; i < rowCount; ++i) {
    rows_[i] = newAboutRow(kKestleCaptions[i]);
  }
  // Without the serial-number service, the three serial rows keep their empty value.
  serialNumber* serials = services().SerialNum;
  if (serials != nullptr) {
    rows_[SerialNum].value->SetText(boxSerialText(serials->Box()));
    rows_[FCCID].value->SetText(ShownText(serials->FCC()));
    rows_[SOMIC].value->SetText(ShownText(serials->SOM()));
  }
  if (config() != nullptr) {
    rows_[Firmware].value->SetText(CutUtf8Bytes(ShownText(config()->LumbraVersion()), 20, 18));
  }
  rows_[Hardware].value->SetText(hardwareText(sysInfo_.HardwareBoardRevision()));
  // Each row has its own limits: the OS image is cut above 22 bytes to 20, and the bootloader
  // above 20 bytes to 17.
  rows_[OSImage].value->SetText(CutUtf8Bytes(ShownText(sysInfo_.RootfsVersion()), 22, 20));
  rows_[Bootloader].value->SetText(CutUtf8Bytes(ShownText(sysInfo_.BootloaderVersion()), 20, 17));

  std::vector<toolkit::Object> objects;
  for (const aboutRow& r : rows_) {
    objects.push_back(r.row);
  }
  return newAboutPage(newAboutTitle("About Kestle Base", ThemeColour(30)), std::move(objects));
}

void AboutKestleScreen::Update() {
  const platform::SteadyTime now = clock().Steady();
  if (now > nextNetQryTime_) {
    nextNetQryTime_ = now + kQueryPeriod;
    // The disk row is refreshed whatever the Wi-Fi state; only the network rows depend on it.
    refreshDisk();
    refreshNetwork();
  }
  frame().BackgroundUpdateQuery();
}

void AboutKestleScreen::refreshDisk() {
  // Without config, the provider is asked about an empty path.
  const std::string path = config() != nullptr ? config()->DatabaseSettings().DBFileLocation : "";
  const common::DiskUsage usage = net_.DiskUsage(path);
  rows_[DiskUsed].value->SetText(
      DiskUsedText(usage.Total, usage.Used, [this](const std::string& n) { return localise(n); }));
}

void AboutKestleScreen::refreshNetwork() {
  wifier* wifi = services().Wifi;
  // A missing Wi-Fi service, no connection or no interface returns here, leaving the IP, gateway
  // and MAC rows as they were and reading no routes.
  if (wifi == nullptr || !wifi->Connected()) {
    return;
  }
  const std::vector<common::NetIntfData> intfs = net_.SystemNetworkInfo(true);
  if (intfs.empty()) {
    return;
  }
  // The routes are read only when the rows can change.
  std::optional<netInfoer::IPv4> gateway;
  if (auto gw = net_.DiscoverGateway()) {
    gateway = *gw;
  }
  const common::NetIntfData* chosen = &intfs.front();
  if (gateway) {
    for (const common::NetIntfData& intf : intfs) {
      if (intf.IPNet && intf.IPNet->Contains(*gateway)) {
        chosen = &intf;  // the last one that holds the gateway
      }
    }
  }
  rows_[MAC].value->SetText(macText(chosen->MAC));
  rows_[IP].caption->SetText(
      std::string("(").append(ShownText(chosen->NetShortName())).append(") IP:"));
  // IPv4 comes before IPv6; an interface with neither keeps the previous IP text, although its
  // caption and MAC still change.
  if (!chosen->IP4s.empty()) {
    rows_[IP].value->SetText(ShownText(chosen->IP4s.front()));
  } else if (!chosen->IP6s.empty()) {
    rows_[IP].value->SetText(ShownText(chosen->IP6s.front()));
  }
  // A failed gateway discovery shows "<nil>".
  rows_[Gateway].value->SetText(ipv4Text(gateway));
}

void AboutKestleScreen::DoGatewayPing(const std::string& a, const std::string& b) {
  logger().Warning("Pinging from about screen has been disabled", a, b);
}

std::string AboutKestleScreen::ScreenAsObject() {
  screenparse::Details details{std::string(tpdisplay::String(frame().ScrnMode)), {}};
  // Unlike the battery page, no row is ever skipped.
  for (const aboutRow& r : rows_) {
    r.DescribeInto(details);
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
