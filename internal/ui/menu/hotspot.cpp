// The hot-spot switch: after "tWifiAccessPoint" is stored, "On" starts the web server,
// stops the DHCP client, starts the DHCP server and the access point, and anything else (or
// a failure on the way) takes every hot-spot service back to station mode. The service
// commands run on the worker while a "please wait" dialog shows; the outcome comes back to
// the UI thread as a dialog.
#include "internal/ui/menu/hotspot.hpp"

#include <utility>

#include "internal/ui/display/screens/keyboardEdit.hpp"
#include "internal/ui/menu/menu.hpp"
#include "vorrel/helpers/strings.hpp"

namespace menu {

namespace {

using Opts = tpdisplay::DialogBtnOpts;

}  // namespace

std::string HotspotSSID(const std::string& boxSerial) {
  std::string rest = boxSerial;
  if (helpers::ToUpper(boxSerial).starts_with("KESTLE")) {
    rest = std::string(helpers::TrimSpace(std::string_view(boxSerial).substr(6)));
  }
  // Each run of bytes that are no UTF-8 becomes one U+FFFD: the name is text, and no cut
  // leaves part of a character at its end.
  const std::string ssid = helpers::ToValidUTF8("Kestle " + rest);
  return std::string(helpers::CutToBytes(ssid, kMaxHotspotSSIDLength));
}

std::string HotspotEnabledText(const std::string& ssid, const tpconfig::NetworkConfig& net,
                               bool masked) {
  const std::string port =
      net.WebServerPortNum == 80 ? std::string() : ":" + std::to_string(net.WebServerPortNum);
  return "-- Hot-Spot Enabled --\n\nNOTE THE FOLLOWING\nBEFORE PRESSING OK:\n\n"
         "(1) Please connect your phone\nor PC to Wi-Fi Network:\n" +
         ssid + "\nPassword = " + (masked ? screens::kMaskedInput : net.AccessPointPassword) +
         "\n\n(2) Then browse to address:\n" + net.AccessPointIP + port + "\n";
}

void Menu::hotspotChanged(const std::string& value) {
  if (value != "On") {
    runLong([this]() -> std::function<void()> {
      auto [label, err] = network_.ResetAllAccessPtServices();
      return [this, label = std::move(label), err = std::move(err)] {
        hotspotResult(false, "", "", label, err);
      };
    });
    return;
  }
  showDialog("Enabling Wi-Fi Hot-Spot\n\nPlease wait...", Opts::NoHint);
  const std::string ssid = HotspotSSID(serialNum_.Box());
  const tpconfig::NetworkConfig net = config_.NetworkSettings();
  const std::string enabledText = HotspotEnabledText(ssid, net);
  const std::string description = HotspotEnabledText(ssid, net, true);
  runLong([this, ssid, net, enabledText, description]() -> std::function<void()> {
    network_.StartWebServer();
    std::string label;
    helpers::Error err;
    if ((err = network_.StopDHCPClient())) {
      label = "DHCP_C Off Error";
    } else if ((err = network_.StartDHCPServer())) {
      label = "DHCP_S On Error";
    } else if ((err = wifi_.EnableAccessPoint(ssid, net.AccessPointPassword, net.AccessPointIP,
                                              net.AccessPointMask))) {
      label = "Hot-Spot On Error";
    }
    if (err) {
      // The step's failure is the one reported; the way back runs all the same.
      (void)network_.ResetAllAccessPtServices();
    }
    return [this, enabledText, description, label = std::move(label), err = std::move(err)] {
      hotspotResult(true, enabledText, description, label, err);
    };
  });
}

void Menu::hotspotResult(bool enabling, const std::string& enabledText,
                         const std::string& description, const std::string& label,
                         const helpers::Error& err) {
  if (enabling) {
    display_->CloseConfirmDialog("");
    if (!err) {
      showDialog(enabledText, Opts::PressOk, nullptr, "AP", description);
      return;
    }
  }
  if (err) {
    logger_.Error("hot-spot:", label, err);
    showDialog(label + ":\n" + err.Message(), Opts::PressOk);
  }
}

}  // namespace menu
