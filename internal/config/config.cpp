/*
 * Loads the system sections from the system file and then the override file, keeps them in one
 * record behind a reader/writer lock, reloads them when the watched files change, and builds the
 * settings-menu table. New constructs the object, runs readConfig once and fails only on a
 * system-file error, then builds the menu and starts the file watcher. readConfig decodes into a
 * private copy, resolves the sensor table path, applies the command line and pushes the logger and
 * dimming settings, then swaps the copy in under the writer lock. Update polls the watcher from
 * the main loop, and Close, which the destructor also calls, gives the watcher up.
 */
#include "internal/config/config.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "internal/config/decode.hpp"
#include "internal/config/menuTable.hpp"
#include "internal/config/sensorSpec.hpp"
#include "internal/hal/halSystem/halSystem.hpp"
#include "internal/platform/fileRead.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace config {

namespace {

using namespace std::chrono_literals;

// Go's filepath.Join: the parts joined with "/" and the result cleaned; empty parts are
// left out.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() && name.empty()) {
    return {};
  }
  // lexically_normal folds "." and ".." and repeated slashes: dir "/data/support" with name
  // "../specs/a.csv" gives "/data/specs/a.csv", and name "/abs" gives "/data/support/abs", so an
  // absolute name is not kept absolute.
  std::filesystem::path joined = dir.empty() ? name : name.empty() ? dir : dir + "/" + name;
  std::string out = joined.lexically_normal().string();
  // lexically_normal keeps a trailing separator ("a/b/" stays "a/b/"); it is trimmed here, but a
  // lone "/" is kept as the root.
  while (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  return out;
}

// Each step becomes "(2000Hz 50% 150ms)" with no separator between steps; an empty list gives "",
// and durations are truncated to whole milliseconds.
std::string stepsText(const std::vector<tpconfig::PWMSeqData>& steps) {
  std::string out;
  for (const auto& s : steps) {
    out += fmt::format("({}Hz {}% {}ms)", s.FreqHz, s.VolumePercnt,
                       std::chrono::duration_cast<std::chrono::milliseconds>(s.Duration).count());
  }
  return out;
}

void line(dbg::Lines& out, std::string_view label, std::string_view value) {
  out.Add(" -", label, "=", value);
}

template <typename T>
void line(dbg::Lines& out, std::string_view label, const T& value) {
  // Floating values print in fixed form with six decimals (0.5 gives "0.500000"); all other types
  // go through helpers::TextOf.
  if constexpr (std::is_floating_point_v<T>) {
    line(out, label, std::string_view(fmt::format("{:f}", static_cast<double>(value))));
  } else {
    line(out, label, std::string_view(helpers::TextOf(value)));
  }
}

// The board's overlay reset as the factory reset uses it.
class BoardSystemReset final : public halSystemer {
 public:
  // Passes the board's reset flag and error through unchanged.
  ResetResult SystemConfigReset() override {
    const auto r = system_.SystemConfigReset();
    return ResetResult{r.reset, r.err};
  }

 private:
  halSystem::HalSystem system_;
};

}  // namespace

// ownHalSystem_ is declared before halSystem_ in the class, so it is built first and the .get()
// below sees it; swapping their declaration order would leave halSystem_ null.
Config::Config(Options options)
    : logger_(options.logger),
      timezone_(options.timezone),
      ownHalSystem_(options.halSystem == nullptr ? std::make_unique<BoardSystemReset>() : nullptr),
      halSystem_(options.halSystem != nullptr ? options.halSystem : ownHalSystem_.get()),
      clock_(options.clock),
      supportDir_(options.supportDir),
      systemConfigPath_(options.supportDir + "/support/zovconfig.json"),
      overrideConfigPath_(options.overridePath) {
  // An empty -d text leaves the level to the files; a given one is parsed once here and reapplied
  // on every read.
  setByCmdLine_ = !options.levelText.empty();
  if (setByCmdLine_) {
    cmdLogLevel_ = logging::FromString(options.levelText);
  }
  cmdConditional_ = options.conditionalLetters;
  // Starting the timer now means Update looks at the watcher only once more than a second has
  // passed since construction.
  lastReadConfig_ = clock_.Steady();
  // The code defaults are the records' own initial values; these depend on the arguments.
  if (setByCmdLine_) {
    configData_.Debug.Level = cmdLogLevel_;
  }
  configData_.Support.Directory = supportDir_ + "/support";
  // specFileName_ holds the bare configured name, while Sensor.SensorSpecFilename later holds the
  // joined path; each read starts from the bare name so the support directory is never joined
  // twice.
  specFileName_ = configData_.Sensor.SensorSpecFilename;
}

Config::~Config() {
  // Close moves the watcher out, so an earlier explicit Close makes this call a no-op.
  Close();
}

helpers::Result<std::unique_ptr<Config>> Config::New(Options options) {
  // Plain new because the constructor is private and std::make_unique cannot reach it.
  std::unique_ptr<Config> cfg(new Config(options));
  if (auto err = cfg->readConfig()) {
    // No watcher exists yet at this point, so this Close finds nothing to release.
    cfg->Close();
    return helpers::Fail(helpers::Wrap(err, "reading config file"));
  }
  // The menu is built after the read because it takes DefLogInterval from the decoded sensor
  // section.
  cfg->buildMenu();
  auto watcher = common::NewHVFileWatcher("config-watcher", cfg->logger_,
                                          {cfg->systemConfigPath_, cfg->overrideConfigPath_}, true,
                                          false, cfg->clock_);
  // If no watcher comes back, Update returns early and the files are never reloaded.
  cfg->fwatcher_ = std::move(watcher.Watcher);
  return cfg;
}

helpers::Error Config::readOneFile(const std::string& path, Data& data, std::string& specName) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file, or a path running through a non-directory, is only a warning: the sections
    // keep their earlier values.
    if (errno == ENOENT || errno == ENOTDIR) {
      logger_.Warning("Config file not found:", path);
      return {};
    }
    // A status query that fails otherwise is a read failure of the file.
    auto err = helpers::Error::New("Config file open/read error: stat " + path + ": " +
                                   helpers::ErrnoText(errno));
    logger_.Error(err);
    return err;
  }
  // A directory at the file's path is treated like a missing file.
  if (S_ISDIR(st.st_mode)) {
    logger_.Warning("Config file not found:", path);
    return {};
  }
  logger_.Info("reading config from", path);
  // Only a regular file (a link to one is followed) is read, and no more than the limit: a
  // FIFO or a device in its place is refused unopened, so the read never waits or floods.
  auto content = platform::ReadSettingsFile(path);
  if (!content) {
    auto err = helpers::Error::New("Config file open/read error: " + content.error().Message());
    logger_.Error(err);
    return err;
  }
  auto doc = ParseFirstValue(*content);
  helpers::Error decodeErr;
  if (!doc) {
    // A parse failure leaves data untouched.
    decodeErr = doc.error();
  } else {
    // Seeding the bare name means a file without a sensor table entry carries the configured name
    // on, not the joined path from an earlier read.
    data.Sensor.SensorSpecFilename = specName;
    // Captured before decoding so a refused passphrase can be put back.
    const std::string passwordInForce = data.Network.AccessPointPassword;
    decodeErr = DecodeData(*doc, data);
    specName = data.Sensor.SensorSpecFilename;
    keepValidHotspotPassword(path, passwordInForce, data.Network);
  }
  // Whatever decoded before the error stays in data; the caller decides whether to keep it.
  if (decodeErr) {
    logger_.Error("Error decoding config file:\"" + path + "\"", decodeErr);
    return helpers::Wrapf(decodeErr, "decoding config from file {}", path);
  }
  return {};
}

void Config::keepValidHotspotPassword(const std::string& path, const std::string& inForce,
                                      tpconfig::NetworkConfig& network) const {
  const std::string& given = network.AccessPointPassword;
  // An unchanged passphrase is not checked again, so a value already in force passes even when a
  // later file repeats it.
  if (given == inForce) {
    return;
  }
  if (helpers::Error err = wpaconf::ValidatePassword(given)) {
    // The refused value is not shown: it may be a mistyped secret.
    logger_.Error("Config file " + helpers::Quote(path) +
                      ": Network.AccessPointPassword refused, the one in force kept:",
                  err);
    // Only the passphrase is restored; every other network field the file set stays.
    network.AccessPointPassword = inForce;
  }
}

void Config::applyCommandLine(tpconfig::DebugConfig& debug) const {
  if (setByCmdLine_) {
    debug.Level = cmdLogLevel_;
  }
  // The level and the letters are applied independently: giving only -c leaves the files' level in
  // force.
  if (!cmdConditional_.empty()) {
    debug.Conditional = cmdConditional_;
  }
}

helpers::Error Config::readConfig() {
  // Decoding into a copy keeps the lock free during file I/O and logging, and readers see either
  // the old sections or the new ones, never a half-decoded mix.
  Data data;
  std::string specName;
  {
    std::shared_lock lock(m_);
    data = configData_;
    specName = specFileName_;
  }

  logger_.Info("Reading system config file:", systemConfigPath_);
  if (auto err = readOneFile(systemConfigPath_, data, specName)) {
    // What the system file decoded is in force: everything but its wrong-kind values, or
    // what comes before a bad duration or level, or nothing after a syntax error. The
    // override file, the sensor table, the logger settings and the dump wait for the next
    // read; the sensor table path stays the one in force and the command line still wins.
    // At start the caller drops the object anyway.
    std::unique_lock lock(m_);
    // data holds the bare name after the failed decode, so the joined path in force is put back.
    data.Sensor.SensorSpecFilename = configData_.Sensor.SensorSpecFilename;
    applyCommandLine(data.Debug);
    configData_ = std::move(data);
    specFileName_ = specName;
    return helpers::Wrap(err, "Error reading system config file");
  }
  logger_.Info("Reading override config file:", overrideConfigPath_);
  // The override file's error is logged only; data keeps the system values plus whatever the
  // override decoded before failing.
  if (auto err = readOneFile(overrideConfigPath_, data, specName)) {
    logger_.Error("Error reading override config file:", err);
  }

  // Example: Support.Directory "/data/support" and name "sensorSpec.csv" give
  // "/data/support/sensorSpec.csv"; an empty name stays empty.
  data.Sensor.SensorSpecFilename =
      specName.empty() ? "" : joinPath(data.Support.Directory, specName);
  data.Sensor.Specs = ReadSensorSpecs(data.Sensor.SensorSpecFilename, logger_);

  applyCommandLine(data.Debug);
  logger_.Info("Setting diagnostic log level to:", logging::String(data.Debug.Level),
               "conditional:", "\"" + data.Debug.Conditional + "\"");
  // The logger is switched before the swap, so the debug dump below already follows the new level.
  logger_.SetLevel(data.Debug.Level);
  logger_.SetConditional(data.Debug.Conditional);

  const auto& dim = data.Lcd.DimmingMinutes;
  tpmenu::SetAutoDimMinutes(
      {dim.Interval1, dim.Interval2, dim.Interval3, dim.Interval4, dim.Interval5, dim.Interval6});
  {
    std::unique_lock lock(m_);
    // One assignment under the writer lock publishes all sections and the bare sensor table name
    // together.
    configData_ = std::move(data);
    specFileName_ = specName;
  }
  // The dump copies every section, so it is built only when debug output is enabled.
  if (logger_.Enabled(dbg::Severity::Debug)) {
    logger_.Debug(dump());
  }
  return {};
}

void Config::buildMenu() {
  // SensorSettings takes the shared lock itself, so it must run before the writer lock below;
  // holding both on the same std::shared_mutex is undefined.
  const std::string defLogInterval = SensorSettings().DefLogInterval;
  tpconfig::MenuConfig menu = BuildMenuConfig(defLogInterval);
  MenuDefaults defaults = BuildValueDefaults(menu.SettingsMenu, logger_);
  auto options = BuildSettingOptions();
  std::unique_lock lock(m_);
  menuCfg_ = std::move(menu);
  // A default already present under the same key is replaced by the new one.
  for (auto& [key, value] : defaults.valueDefaults) {
    valueDefaults_.insert_or_assign(key, value);
  }
  for (const std::string& key : defaults.stateKeys) {
    // The state-key list stays free of duplicates across repeated builds.
    if (std::find(valueIsState_.begin(), valueIsState_.end(), key) == valueIsState_.end()) {
      valueIsState_.push_back(key);
    }
  }
  // Entry by entry: an entry already present stays.
  for (auto& [key, info] : options) {
    settingOptions_.try_emplace(key, std::move(info));
  }
}

void Config::Update() {
  // After Close, or when no watcher was created, nothing is polled.
  if (!fwatcher_) {
    return;
  }
  const auto now = clock_.Steady();
  // Example: a call 0.8s after the last check returns at once; a call 1.2s after it polls the
  // watcher.
  if (now - lastReadConfig_ <= 1s) {
    return;
  }
  // The timestamp moves on before polling, whatever the result, so a slow reload does not cause an
  // immediate second check.
  lastReadConfig_ = now;
  const common::FileWatchResult result = fwatcher_->CheckFileWatcherEvent(fwatcherData_);
  if (result.Err) {
    logger_.Error("Config watcher reported:", result.Err);
  }
  // A removed file does not trigger a reload: the sections stay as last read until the file comes
  // back and changes.
  if (result.Event && !common::Has(result.Event->Op, common::FileOp::Remove)) {
    logger_.Info("Config file changed. Updating config.");
    readConfig();  // failures are logged where they happen
  }
}

helpers::Error Config::Close() {
  // Moving the watcher out first makes repeated calls harmless; only the first call closes it and
  // returns its error.
  std::unique_ptr<common::HVFileWatcher> watcher = std::move(fwatcher_);
  fwatcher_.reset();
  if (!watcher) {
    return {};
  }
  return watcher->Close();
}

dbg::Lines Config::dump() const {
  // The copy is taken under the shared lock and formatted with no lock held.
  Data d;
  {
    std::shared_lock lock(m_);
    d = configData_;
  }
  dbg::Lines out;
  out.Add("---Configuration---------------------------");
  out.Add(" Debug:");
  line(out, "Level", logging::String(d.Debug.Level));
  line(out, "Conditional", d.Debug.Conditional);
  line(out, "SaveLcdToPNG", d.Debug.SaveLcdToPNG);
  line(out, "SaveLcdToJPG", d.Debug.SaveLcdToJPG);
  line(out, "SaveLcdToBMP", d.Debug.SaveLcdToBMP);
  line(out, "SaveLcdWithTime", d.Debug.SaveLcdWithTime);
  out.Add(" Support:");
  line(out, "Directory", d.Support.Directory);
  out.Add(" Sensor:");
  line(out, "PollInterval", d.Sensor.PollInterval);
  line(out, "MinIntervalBetweenTwoCmds", d.Sensor.MinIntervalBetweenTwoCmds);
  line(out, "HVMv5IdentifyRequestFreq", d.Sensor.HVMv5IdentifyRequestFreq);
  line(out, "ResponseTimeout", d.Sensor.ResponseTimeout);
  line(out, "RetryCount", d.Sensor.RetryCount);
  line(out, "DefLogInterval", d.Sensor.DefLogInterval);
  line(out, "SensorSpecFilename", d.Sensor.SensorSpecFilename);
  line(out, "UART", d.Sensor.UARTData.PortName);
  line(out, "Baud", d.Sensor.UARTData.BaudRate);
  out.Add(" AQI:");
  line(out, "Jurisiction", d.AQI.Jurisdiction);
  line(out, "FitMode", d.AQI.FitMode);
  line(out, "ChangeStateCount2Beep", d.AQI.ChangeStateCount2Beep);
  line(out, "ChangeBeepVolScale", d.AQI.ChangeBeepVolScale);
  line(out, "BlackStatusIcons", d.AQI.BlackStatusIcons);
  line(out, "DumpAQICurvePoints", d.AQI.DumpAQICurvePoints);
  out.Add(" Lcd:");
  const auto& b = d.Lcd.Brightness;
  const auto& m = d.Lcd.DimmingMinutes;
  line(out, "LCD Width", d.Lcd.LCDResolution.Width);
  line(out, "LCD Height", d.Lcd.LCDResolution.Height);
  line(out, "LCD BrightFile", d.Lcd.BrightFile);
  line(out, "LCD Brightness options",
       std::vector<int>{b.Dimmed, b.Level1, b.Level2, b.Level3, b.Level4, b.Level5});
  line(out, "LCD Dim time options",
       std::vector<int>{m.Interval1, m.Interval2, m.Interval3, m.Interval4, m.Interval5,
                        m.Interval6});
  out.Add(" Network:");
  line(out, "NetClientApp ServerPort", d.Network.NetClientAppServerPortNum);
  line(out, "AccessPoint IP", d.Network.AccessPointIP);
  line(out, "AccessPoint Mask", d.Network.AccessPointMask);
  line(out, "WebServerPortNum", d.Network.WebServerPortNum);
  out.Add(" Display:");
  line(out, "SensorValueUpdateInterval", d.Display.SensorValueUpdateInterval);
  line(out, "LongPressInterval", d.Display.LongPressInterval);
  line(out, "MinPopupInterval", d.Display.MinPopupInterval);
  line(out, "CalibratingTimeout", d.Display.CalibratingTimeout);
  line(out, "CalibrationPreparingTimeout", d.Display.CalibrationPreparingTimeout);
  line(out, "ShowVerAtStartup", d.Display.ShowVerAtStartup);
  line(out, "ShowIPsAtStartup", d.Display.ShowIPsAtStartup);
  out.Add(" Database:");
  line(out, "DBFileLocation", d.Database.DBFileLocation);
  line(out, "DBActivityHoldWeeks", d.Database.DBActivityHoldWeeks);
  out.Add(" Sound:");
  const auto& s = d.Sound;
  line(out, "Beep", stepsText(s.Beep));
  line(out, "MultiBeepSpacer",
       fmt::format(
           "{}ms",
           std::chrono::duration_cast<std::chrono::milliseconds>(s.MultiBeepSpacer).count()));
  line(out, "Chirp", stepsText(s.Chirp));
  line(out, "MultiChirpSpacer", s.MultiChirpSpacer);
  line(out, "AlarmBeep100", stepsText(s.AlarmBeep100));
  line(out, "Alarm", stepsText(s.Alarm));
  line(out, "Warning", stepsText(s.Warning));
  line(out, "BtnClickLow", stepsText(s.BtnClickLow));
  line(out, "BtnClickMedium", stepsText(s.BtnClickMedium));
  line(out, "BtnClickHigh", stepsText(s.BtnClickHigh));
  line(out, "BtnClickVeryHigh", stepsText(s.BtnClickVeryHigh));
  line(out, "BtnClickHeldFreqHz", s.BtnClickHeldFreqHz);
  out.Add(" Upgrade:");
  line(out, "MassStorageDir", d.Upgrade.MassStorageDir);
  line(out, "ClearUSBDirOnLumbraStartup", d.Upgrade.ClearUSBDirOnLumbraStartup);
  line(out, "ProgressSocketPath", d.Upgrade.ProgressSocketPath);
  out.Add(" USB:");
  line(out, "StateFileLocation", d.USB.StateFileLocation);
  line(out, "MountDirectory", d.USB.MountDirectory);
  out.Add(" Watchdog:");
  line(out, "MaxRetries", d.Watchdog.MaxRetries);
  out.Add(" Power:");
  line(out, "WarningVoltage", d.Power.WarningVoltage);
  line(out, "RecoveryVoltage", d.Power.RecoveryVoltage);
  out.Add(std::string(43, '-'));
  return out;
}

// --- Sections ---------------------------------------------------------------------------

#define KESTLE_SECTION(Method, Type, member) \
  Type Config::Method() const {              \
    std::shared_lock lock(m_);               \
    return configData_.member;               \
  }

// Each generated accessor returns a copy of one section under the shared lock; SupportSettings
// returns only the directory string.
KESTLE_SECTION(DebugSettings, tpconfig::DebugConfig, Debug)
KESTLE_SECTION(SupportSettings, std::string, Support.Directory)
KESTLE_SECTION(SensorSettings, tpconfig::SensorConfig, Sensor)
KESTLE_SECTION(LcdSettings, tpconfig::LcdConfig, Lcd)
KESTLE_SECTION(NetworkSettings, tpconfig::NetworkConfig, Network)
KESTLE_SECTION(DisplaySettings, tpconfig::DisplayConfig, Display)
KESTLE_SECTION(AQISettings, tpconfig::AQIConfig, AQI)
KESTLE_SECTION(DatabaseSettings, tpconfig::DatabaseConfig, Database)
KESTLE_SECTION(SoundSettings, tpconfig::SoundConfig, Sound)
KESTLE_SECTION(UpgradeSettings, tpconfig::UpgradeConfig, Upgrade)
KESTLE_SECTION(USBSettings, tpconfig::USBConfig, USB)
KESTLE_SECTION(PowerSettings, tpconfig::PowerConfig, Power)

#undef KESTLE_SECTION

tpconfig::MenuConfig& Config::MenuSettings() {
  // The reference stays usable after the call and no lock is taken; buildMenu replaces the whole
  // table under the writer lock.
  return menuCfg_;
}

void Config::SetLumbraVersion(std::string version) {
  std::unique_lock lock(m_);
  appVersion_ = std::move(version);
}

void Config::SetLumbraCommit(std::string commit) {
  std::unique_lock lock(m_);
  appCommit_ = std::move(commit);
}

std::string Config::LumbraVersion() const {
  std::shared_lock lock(m_);
  return appVersion_;
}

tpmenu::PageItemCfg* Config::FindConfigMenuItemForPurpose(std::string_view purpose) {
  // Linear scan in table order; the pointer stays valid only until buildMenu replaces the table.
  for (tpmenu::PageItemCfg& item : menuCfg_.SettingsMenu) {
    if (item.Purpose == purpose) {
      return &item;
    }
  }
  return nullptr;
}

bool Config::SetMenuItemBuilder(std::string_view purpose,
                                std::shared_ptr<tpmenu::Builder> builder) {
  tpmenu::PageItemCfg* item = FindConfigMenuItemForPurpose(purpose);
  if (item == nullptr) {
    return false;
  }
  // A null builder clears the item's builder; only a non-null one is told about its item, seen
  // through the item's BuilderItem part.
  item->Builder = builder;
  if (builder) {
    builder->SetConfigMenuInfo(static_cast<const tpmenu::BuilderItem&>(*item));
  }
  return true;
}

}  // namespace config
