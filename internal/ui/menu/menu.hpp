// The settings-menu engine and its actions: menu::Menu.
//
// The menu turns the configuration's static menu table into a tree of pages, keeps the
// current page and the selected row of every page, and turns the five navigation buttons
// into page changes and edit actions for the settings screen, which it reaches through the
// display (screens::MenuDisplayer): it draws nothing itself. It answers the display's
// questions about confirm dialogs and held buttons, keeps rows enabled or disabled as other
// settings change, fills the option lists that depend on the sensor head, and converts
// alarm and analogue levels between the standard units and the menu's texts. A chosen row's
// purpose runs its action (clears, export, calibration, keyboards, network selection, the
// hot-spot), and an accepted edit is stored with its side effects.
//
// Threads: everything runs on the UI thread, including UserSettingChanged (the application
// brings setting notices from other threads onto it). The menu has no lock of its own. Two
// long jobs run on the menu's worker thread, one at a time in order: the hot-spot switch
// (web server, DHCP, access point, or the reset to station mode) and the Wi-Fi network scan;
// each hands its result back through the post function, which must run it on the UI thread.
// Close (from any thread) stops the worker: jobs not started are dropped and results posted
// afterwards are ignored.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/menu/builders.hpp"
#include "internal/ui/menu/services.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "internal/ui/menu/worker.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace menu {

// One menu page.
struct PageList {
  std::string Name;  // the PageName of its rows; empty for the top page
  // The rows in table order, shared with the settings screen that shows the page. A rebuild
  // of the pages refills them in place, so the screen always draws the menu's rows.
  std::shared_ptr<tpmenu::PageContentCfg> pgContentCfg = std::make_shared<tpmenu::PageContentCfg>();
  int parentPage = -1;  // the page that links to this one; -1 for none
  int selItem = 0;      // the selected row; -1 for none
};

// The pages and the current one.
struct menuInfo {
  int curPage = 0;
  std::vector<PageList> pages;
};

// The services the menu uses; each must outlive the menu.
struct Services {
  Configer& config;
  DataController& dataControl;
  Sounder& sound;
  SensorProvider& sensor;
  wifier& wifi;
  networker& network;
  serialNumer& serialNum;
};

// Runs a function on the UI thread (the UI executor's Post). Called from the worker.
using Poster = std::function<void(std::function<void()>)>;

struct Options {
  // Null (tests only): the long jobs run on the calling thread instead of the worker.
  Poster post;
  // Checks a Wi-Fi password typed on the keyboard; null accepts every text.
  screens::TextValidator passwordValidator;
  // Wall time of the export question's start date.
  const platform::Clock& clock = platform::DefaultClock();
};

class Menu final : public screens::Menuer,
                   public tpconfig::UserSettingChanger,
                   public tpconfig::SensorValMenuOptioner {
 public:
  // Builds the pages from the menu table; an empty table ends the program (FATAL).
  Menu(dbg::Logger& logger, Services services, Options options);
  ~Menu() override;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Registers with the configuration as setting listener and level converter, attaches the
  // span and network builders, and brings the rows, Wi-Fi and the channel flags in line
  // with the settings (UserSettingChanged with the empty key). Once, after RegisterDisplay.
  void InitsComplete();
  // Stops the worker (see the threads note above). Never an error.
  helpers::Error Close();

  // --- screens::Menuer ------------------------------------------------------------------
  bool AllowButtonPressSound() override;
  std::pair<bool, bool> CanProcessButtonPress(buttons::ID id, int heldMs) override;
  std::pair<bool, std::string> ConfirmDialogShowing() override;
  void DoButtonPressClick(bool held) override;
  void HandleMenuBtnAction(buttons::ID id) override;
  // The current page's rows, shared (see PageList); null (after an ERROR line) without
  // pages.
  std::shared_ptr<const tpmenu::PageContentCfg> MenuPageContent() override;
  void MenuPageEnterCallBack(const std::string& pageName) override;
  int MenuPageSelItem(bool adjust) override;
  std::string MenuPageSelPurpose() override;
  bool PowerBtnCanPowerDown() override;
  // Until a display is registered (and after a null one) display calls do nothing.
  void RegisterDisplay(screens::MenuDisplayer* display) override;
  void SetConfirmDialogShowing(const std::string& message, tpdisplay::DialogBtnOpts opts,
                               std::function<void(bool)> result) override;
  // The display closed the dialog: no dialog shows, its answer is dropped.
  void ConfirmDialogClosed() override;
  void WifiCredentialsChanged() override;

  // --- tpconfig ---------------------------------------------------------------------------
  void UserSettingChanged(const std::string& key) override;
  std::pair<std::string, std::string> DefaultTriggerOptions(const std::string& channel) override;
  float MenuOptionToStdValue(const std::string& channel, const std::string& option) override;
  std::string StdValueToMenuOption(const std::string& channel, const std::string& stored) override;

  // --- Other operations ---------------------------------------------------------------------
  // Moves the selection of the current page by step, skipping disabled rows and wrapping
  // around; while a row is edited the key goes to the row instead. True when it moved.
  bool Scroll(int step);
  // The display flag of the table row and of its first built row (redraw when changed;
  // rebuild when the row enters or leaves the hidden flag).
  void SetMenuItemDispFlag(const std::string& purpose, tpmenu::MenuDispFlag flag);
  // Attaches a builder through the configuration; rebuilds in place when it took it.
  void SetMenuItemBuilder(const std::string& purpose, std::shared_ptr<tpmenu::Builder> builder);
  // The options of "dAlarmChannel" and "dAnalogChannel" from the head's channels; empty for
  // any other key.
  std::vector<std::string> ItemOptions(const std::string& key);

  // For the tests: the pages and the current page index.
  const menuInfo& pages() const { return mainMenu_; }

 private:
  // --- Pages (menuPages.cpp) ---
  void buildMenu();
  void buildMenuPreserveCurrent();
  PageList* currentPage();
  const tpmenu::PageItemCfg* selectedRow();
  bool scroll(int step);
  std::pair<bool, int> scrollToNextEnabledItem();
  bool findMenuPage(const std::string& name);
  bool isEditing(std::string* purpose = nullptr);

  // --- Buttons and page entry (menuButtons.cpp) ---
  bool processMenuRightKey();
  bool processMenuLeftKey();
  struct enterResult {
    bool pageChanged = false;
    std::string purpose;
    std::string logText;
    bool handled = false;
  };
  enterResult processMenuEnterKey();
  void updateSTPInfobar(const std::string& pageName);
  void setUpChannelOptions(const std::string& key);

  // --- Dialogs (menuDialogs.cpp) ---
  // description: what the screen description (ConfirmDialogShowing) reads in place of a
  // message that holds a secret; empty: the message itself.
  void showDialog(const std::string& message, tpdisplay::DialogBtnOpts opts,
                  std::function<void()> onOk = nullptr, const std::string& id = "",
                  const std::string& description = "");

  // --- Display flags (menuFlags.cpp) ---
  void setItemDispFlag(const std::string& purpose, tpmenu::MenuDispFlag flag);

  // --- Actions (menuActions.cpp) ---
  void handleMenuPurpose(const std::string& purpose);
  void exportSensorLogs();
  void timezoneKeyboard();
  void passwordKeyboard(const std::string& ssid);

  // --- Clears (menuClear.cpp) ---
  enum class clearAction { Everything, Settings, ActivityLog, SensorLog };
  void askClearLogs();
  void clearWithResult(clearAction what);
  helpers::Error clearLogData(tphalStorage::ClearDataType kind);
  helpers::Error clearNonDBSettings(bool withHotspot);
  void clearCredentials();

  // --- Edits (menuEdit.cpp) ---
  void settingsEditAction(tpmenu::MenuAction action, const screens::MenuEditArgs& args = {});
  void updateSettingSideEffects(const std::string& purpose, const std::string& value);
  void editSettingsValueComplete(bool cancelled);
  helpers::Error updateConfig(const std::string& purpose, const std::string& oldValue,
                              const std::string& newValue);
  void wifiSwitch(const std::string& oldValue, const std::string& shown);

  // --- Hot-spot (hotspot.cpp) ---
  void hotspotChanged(const std::string& value);
  void hotspotResult(bool enabling, const std::string& enabledText, const std::string& description,
                     const std::string& label, const helpers::Error& err);

  // --- Builders and calibration (builders.cpp), network scans (menuNetworks.cpp) ---
  void updateCalibrateOptions();
  std::vector<tpmenu::BuilderItem> networkPageRows();
  void startNetworkScan();
  void networkScanDone(const helpers::Result<std::vector<wifi::Network>>& scan);

  // Runs the job on the worker; its result function then runs on the UI thread, unless the
  // menu was closed in between.
  void runLong(std::function<std::function<void()>()> job);

  dbg::Logger& logger_;
  Configer& config_;
  DataController& dataControl_;
  Sounder& sound_;
  SensorProvider& sensor_;
  wifier& wifi_;
  networker& network_;
  serialNumer& serialNum_;
  Poster post_;
  screens::TextValidator passwordValidator_;
  const platform::Clock& clock_;

  std::unique_ptr<screens::MenuDisplayer> noDisplay_;  // stands in until one is registered
  screens::MenuDisplayer* display_;

  menuInfo mainMenu_;
  std::shared_ptr<spanMenuBuilder> spanMenuBuilder_;
  std::shared_ptr<menuBuilder> networkBuilder_;
  std::string pageEntered_;
  std::string cancelFanSpeed_;
  bool recursing_ = false;

  std::string exportFormat_;
  std::string exportInterval_;
  helpers::Time exportStartUTC_{};

  bool confDialogReset_ = false;
  std::string confDialogText_;
  // The last message shown with a description of its own, and that description: while that
  // message shows, ConfirmDialogShowing gives the description.
  std::pair<std::string, std::string> describedDialog_;
  tpdisplay::DialogBtnOpts confDialogBtnOpt_ = tpdisplay::DialogBtnOpts::NoHint;
  std::function<void(bool)> onConfirmDialog_;
  unsigned dialogsShown_ = 0;  // counts SetConfirmDialogShowing calls

  // The rows of the last finished network scan; none before the first.
  std::optional<std::vector<tpmenu::BuilderItem>> scannedRows_;
  bool scanRunning_ = false;

  // Read by the results the worker posts: false once the menu is closed.
  std::shared_ptr<std::atomic<bool>> alive_;
  jobWorker worker_;
};

}  // namespace menu
