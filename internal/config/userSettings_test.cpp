/*
 * Tests for the user-settings code of Config, run against an in-memory settings store and small
 * fakes for the menu options, time zone, system reset, Wi-Fi and listeners. The fixture builds a
 * Config from the code defaults, with no system file, and registers every fake. Tests then drive
 * the public read and write methods. store() seeds the store behind Config's back, and stored()
 * inspects it. Each test checks the returned text, the stored values, the exact log lines and the
 * notices the recording listener heard. Many expectations lean on the code defaults, for example
 * "Fence" for the log tag and "Level 5" for brightness.
 */
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/config/config.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/memoryStore.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace config {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;

// Option conversions that are easy to recognise: an option text is a value in thousandths
// of the standard unit; a stored value shows as "[value]".
class FakeOptioner final : public tpconfig::SensorValMenuOptioner {
 public:
  // Warning first, then alarm, each tagged with the channel, so a test can tell which item of the
  // pair a read used.
  std::pair<std::string, std::string> DefaultTriggerOptions(const std::string& channel) override {
    return {"W-" + channel, "A-" + channel};
  }
  // Logs each conversion so tests can see whether one ran at all. The text is read as thousandths,
  // so "1500" becomes 1.5.
  float MenuOptionToStdValue(const std::string& channel, const std::string& option) override {
    // Guarded so the record stays whole if Config calls in from more than one thread.
    std::lock_guard lock(m);
    converted.push_back(channel + ":" + option);
    return std::stof(option) / 1000.0f;
  }
  // Wraps the stored value instead of converting it, so "[1.5]" shows that a read went through the
  // optioner.
  std::string StdValueToMenuOption(const std::string&, const std::string& stored) override {
    return "[" + stored + "]";
  }

  std::mutex m;
  std::vector<std::string> converted;
};

class FakeTimezone final : public timezoneProvider {
 public:
  // Setting err makes every call fail, to reach the warning path in the time-zone read.
  helpers::Result<std::string> CurrentTimeZoneName() override {
    if (err) {
      return helpers::Fail(err);
    }
    return name;
  }
  std::string name = "Pacific/Auckland";
  helpers::Error err;
};

class FakeHalSystem final : public halSystemer {
 public:
  // Counts calls and returns the preset result, so each reset case chooses whether the reset
  // happened and whether it failed.
  ResetResult SystemConfigReset() override {
    ++calls;
    return result;
  }
  ResetResult result{true, {}};
  int calls = 0;
};

class FakeWifi final : public tpconfig::Wificonfiger {
 public:
  // Records the flag of every call and returns the preset error.
  helpers::Error ClearWifiCredentials(bool resetSystem) override {
    calls.push_back(resetSystem);
    return err;
  }
  helpers::Error err;
  std::vector<bool> calls;
};

// Records every notice; `order` (when set) is shared by several listeners.
class RecordingListener final : public tpconfig::UserSettingChanger {
 public:
  // order is borrowed and shared by several listeners, so it must outlive them.
  explicit RecordingListener(std::string name = "", std::vector<std::string>* order = nullptr)
      : name_(std::move(name)), order_(order) {}
  // Locked because notices can arrive from another thread while a test calls Keys.
  void UserSettingChanged(const std::string& key) override {
    std::lock_guard lock(m_);
    keys_.push_back(key);
    if (order_ != nullptr) {
      order_->push_back(name_ + ":" + key);
    }
  }
  std::vector<std::string> Keys() const {
    std::lock_guard lock(m_);
    return keys_;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> keys_;
  std::string name_;
  std::vector<std::string>* order_;
};

class UserSettingsTest : public ::testing::Test {
 protected:
  // The sink is cleared after construction, so tests see only the lines their own actions produce.
  void SetUp() override {
    logger_ = std::make_unique<logging::Logger>(sink_.sink(), clock_);
    cfg_ = newConfig();
    ASSERT_NE(cfg_, nullptr);
    sink_.Clear();
  }

  // Close runs before the Config is destroyed.
  void TearDown() override {
    if (cfg_) {
      cfg_->Close();
    }
    cfg_.reset();
  }

  // A configuration with the code defaults (no system file) and every fake registered.
  std::unique_ptr<Config> newConfig() {
    // No system file, so the settings start from the code defaults.
    auto cfg = Config::New({.logger = *logger_,
                            .supportDir = dir_,
                            .overridePath = dir_ + "/zovoverride.json",
                            .levelText = "",
                            .conditionalLetters = "",
                            .timezone = &timezone_,
                            .halSystem = &halSystem_,
                            .clock = clock_});
    // A failed construction is reported and nullptr returned; SetUp then stops on its assertion.
    if (!cfg) {
      ADD_FAILURE() << cfg.error().Message();
      return nullptr;
    }
    (*cfg)->RegisterHalStorage(&store_);
    (*cfg)->RegisterSensorValMenuOptions(&optioner_);
    (*cfg)->RegisterWifiConfig(&wifi_);
    (*cfg)->RegisterUserSettingChange(&listener_);
    return std::move(*cfg);
  }

  // Puts a value straight into the store (no notice, no log).
  void store(const std::string& key, const std::string& value) {
    // Writes past Config, so no edit line is logged and no listener hears of it. The write itself
    // must succeed.
    ASSERT_FALSE(store_.SetSettingsValue(key, value));
  }
  // True when a line holds exactly this message ("level=info msg=...").
  bool logged(const std::string& message) const {
    // Compares whole message lines, so a line with extra text around the message does not count.
    for (const auto& m : sink_.Messages()) {
      if (m == message) {
        return true;
      }
    }
    return false;
  }
  // nullopt means the key was never written, which keeps it apart from a stored empty text.
  std::optional<std::string> stored(const std::string& key) {
    auto values = store_.Values();
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

  // Members are destroyed in reverse order, so cfg_, declared last, goes before the store, fakes
  // and logger it points at. The logger is built in SetUp, after the sink and clock exist.
  testsupport::TempDir tmp_{"usersettings"};
  const std::string dir_ = tmp_.Path();
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  std::unique_ptr<logging::Logger> logger_;
  testsupport::MemoryStore store_;
  FakeOptioner optioner_;
  FakeTimezone timezone_;
  FakeHalSystem halSystem_;
  FakeWifi wifi_;
  RecordingListener listener_;
  std::unique_ptr<Config> cfg_;
};

// Checks the in-memory store on its own, since other tests rely on its absent-key message, its
// failure switches and Erase.
TEST(MemoryStoreTest, StoresAndFailsOnRequest) {
  testsupport::MemoryStore store;
  auto absent = store.SettingsValue(keys::kLogTag);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().Message(), "no such setting: dLogTag");
  ASSERT_FALSE(store.SetSettingsValue(keys::kLogTag, "Fence"));
  EXPECT_EQ(store.SettingsValue(keys::kLogTag).value_or(""), "Fence");

  store.SetFailWrites(true);
  EXPECT_EQ(store.SetSettingsValue(keys::kLogTag, "Other"),
            testsupport::MemoryStore::ErrWriteFailed);
  store.SetFailWrites(false);
  store.SetFailReads(true);
  auto failed = store.SettingsValue(keys::kLogTag);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), testsupport::MemoryStore::ErrReadFailed);
  store.SetFailReads(false);
  EXPECT_EQ(store.Values(), (std::map<std::string, std::string>{{keys::kLogTag, "Fence"}}));
  store.Erase(keys::kLogTag);
  EXPECT_TRUE(store.Values().empty());
}

// --- Numbers in the user's format ------------------------------------------------------

TEST_F(UserSettingsTest, LocaliseAndDeLocaliseInEveryFormat) {
  // roundTrip is false where localising drops the sign: "-0.00" becomes "0,00" and "+0.5" becomes
  // "0.5", so de-localising cannot give the input back.
  struct Case {
    std::string format, plain, local;
    bool roundTrip;  // de-localising local gives plain back
  };
  const std::vector<Case> cases = {
      {"1.234,56", "1234567.25", "1.234.567,25", true},
      {"1.234,56", "-0.00", "0,00", false},
      {"1.234,56", "-1234.5", "-1.234,5", true},
      {"1.234,56", "123", "123", true},
      {"1.234,56", "1.25 ppm", "1,25 ppm", true},
      {"1.234,56", "Level 5", "Level 5", true},
      {"1,234.56", "123", "123", true},
      {"1,234.56", "-123", "-123", true},
      {"1,234.56", "1000", "1,000", true},
      {"1,234.56", "-1000.5", "-1,000.5", true},
      {"1,234.56", "1234567.5", "1,234,567.5", true},
      {"1,234.56", "+0.5", "0.5", false},
      {"1,234.56", "Level 5", "Level 5", true},
      {"1234,56", "1234.56", "1234,56", true},
      {"1234,56", "12", "12", true},
      {"1234,56", "1.5 ppm", "1,5 ppm", true},
      {"1234.56", "1234567.25", "1234567.25", true},
      {"1234.56", "-0.0", "0.0", false},
      {"1234.56", "Level 5", "Level 5", true},
  };
  // The format is stored fresh for each case, and every conversion reads it again.
  for (const auto& c : cases) {
    store(keys::kNumberFormat, c.format);
    EXPECT_EQ(cfg_->LocaliseNum(c.plain), c.local) << c.format << " " << c.plain;
    if (c.roundTrip) {
      // DeLocalise applies only to keys whose options are numbers.
      EXPECT_EQ(cfg_->DeLocalise(keys::kCalibGain, c.local), c.plain) << c.format << " " << c.local;
    }
    // The log tag is not a number setting, so its text passes unchanged even when it looks like a
    // number.
    EXPECT_EQ(cfg_->DeLocalise(keys::kLogTag, c.local), c.local);
  }
}

TEST_F(UserSettingsTest, NumberFormatDefaultsToCommaGroups) {
  // With no stored format, the default groups thousands with commas and uses a decimal point.
  EXPECT_EQ(cfg_->LocaliseNum("1234.5"), "1,234.5");
  EXPECT_EQ(cfg_->DeLocalise(keys::kCalibGain, "1,234.5"), "1234.5");
}

TEST_F(UserSettingsTest, NumericOptionsAreLocalised) {
  store(keys::kNumberFormat, "1234,56");
  // The gain list has 22 options from 1.00 to 2.00. With format "1234,56" only the decimal
  // separator changes.
  const auto options = cfg_->UserConfigOptions(keys::kCalibGain);
  ASSERT_EQ(options.size(), 22u);
  EXPECT_EQ(options[0], "1,00");
  EXPECT_EQ(options[1], "1,02");
  EXPECT_EQ(options[11], "1,25");
  EXPECT_EQ(options.back(), "2,00");
  // Texts that are not numbers stay as they are.
  EXPECT_EQ(cfg_->UserConfigOptions(keys::kLCDBrightness).front(), "Level 1");
  // An unknown key gives an empty list.
  EXPECT_TRUE(cfg_->UserConfigOptions("noSuchKey").empty());
}

TEST_F(UserSettingsTest, LocalisedValuesAreStoredPlainAndReadBackLocalised) {
  store(keys::kNumberFormat, "1.234,56");
  // "1,25" in format "1.234,56" is stored as "1.25". The edit line already shows the plain form,
  // because de-localising comes before logging.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kCalibGain, "1,25"));
  EXPECT_EQ(stored(keys::kCalibGain), "1.25");
  EXPECT_TRUE(sink_.Contains(R"(msg=CONFIG EDIT: "dCalibGain" set by user to "1.25")"));
  EXPECT_EQ(cfg_->RawConfigStr(keys::kCalibGain), "1.25");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kCalibGain), "1,25");
  // Not a number setting: neither converted on the way in nor on the way out.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLogTag, "1,25"));
  EXPECT_EQ(stored(keys::kLogTag), "1,25");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kLogTag), "1,25");
}

// --- Option lists and defaults ----------------------------------------------------------

TEST_F(UserSettingsTest, OptionListsAndDynamicOptions) {
  // An unknown key equals a default-constructed info.
  EXPECT_EQ(cfg_->RawConfigOptions("noSuchKey"), tpmenu::SettingOptInfo{});
  const auto gain = cfg_->RawConfigOptions(keys::kCalibGain);
  EXPECT_TRUE(gain.IsFloat);
  EXPECT_FALSE(gain.DynamicOption);

  // The option marked hidden is left out of the user list, and the list is stored as dynamic
  // whatever flags are passed in.
  cfg_->SetUserConfigOptions(keys::kAlarmChannel,
                             {false, false, {{"NO2", false}, {"Hidden", true}, {"CO", false}}});
  const auto channels = cfg_->RawConfigOptions(keys::kAlarmChannel);
  EXPECT_TRUE(channels.DynamicOption);
  EXPECT_EQ(cfg_->UserConfigOptions(keys::kAlarmChannel), (std::vector<std::string>{"NO2", "CO"}));

  // Only dynamic lists are removed: the alarm-channel list goes, the gain list defined in code
  // stays.
  cfg_->ClearMenuDynOptions();
  EXPECT_EQ(cfg_->RawConfigOptions(keys::kAlarmChannel), tpmenu::SettingOptInfo{});
  EXPECT_EQ(cfg_->RawConfigOptions(keys::kCalibGain), gain);  // static lists stay
}

// These defaults come from the code; a key with no default reads empty.
TEST_F(UserSettingsTest, AbsentKeysReadTheirDefaults) {
  EXPECT_EQ(cfg_->RawConfigStr(keys::kLogTag), "Fence");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kLCDBrightness), "Level 5");
  EXPECT_EQ(cfg_->RawConfigStr("noSuchKey"), "");

  // The default is looked up by the first argument, even though the store is asked for a different
  // key.
  auto withDefault = cfg_->RawConfigStrWithDBKey(keys::kLogTag, "otherStoreKey");
  ASSERT_TRUE(withDefault);
  EXPECT_EQ(*withDefault, "Fence");
  // With no default, the store's own absent-key error is returned.
  auto without = cfg_->RawConfigStrWithDBKey("noSuchKey", "noSuchKey");
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().Message(), "no such setting: noSuchKey");

  store(keys::kLogTag, "Small Room");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kLogTag), "Small Room");

  // A store that cannot be read gives the defaults too.
  store_.SetFailReads(true);
  // A failing store read falls back to the default instead of an error.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kLogTag), "Fence");
  store_.SetFailReads(false);

  // The second default replaces the first.
  cfg_->AddMenuDefaultValue("dNewSetting", "a");
  cfg_->AddMenuDefaultValue("dNewSetting", "b");
  EXPECT_EQ(cfg_->RawConfigStr("dNewSetting"), "b");
  // Neither reads nor default registration write to the log.
  EXPECT_TRUE(sink_.Lines().empty());
}

// No store is registered: reads still fall back to the defaults, and any plain write fails with
// the store error wrapped with the key.
TEST_F(UserSettingsTest, WithoutStoreDefaultsHoldAndWritesFail) {
  auto cfg = Config::New({.logger = *logger_,
                          .supportDir = dir_,
                          .overridePath = dir_ + "/zovoverride.json",
                          .levelText = "",
                          .conditionalLetters = "",
                          .timezone = nullptr,
                          .halSystem = nullptr,
                          .clock = clock_});
  ASSERT_TRUE(cfg);
  EXPECT_EQ((*cfg)->RawConfigStr(keys::kLogTag), "Fence");
  EXPECT_EQ((*cfg)->RawConfigStr("noSuchKey"), "");
  // Writing a value equal to the default still needs the store, so it fails as well.
  const auto err = (*cfg)->SetUserConfigStr(keys::kLogTag, "Fence");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "Failed to save config 'dLogTag': settings store not registered");
  (*cfg)->Close();
}

// --- Writes and notices -----------------------------------------------------------------

TEST_F(UserSettingsTest, WriteLogsQuotedAndNotifiesEveryListenerInOrder) {
  std::vector<std::string> order;
  // The two extra listeners share order to show that notices follow registration order. listener_
  // was registered first, by the fixture.
  RecordingListener first("first", &order), second("second", &order);
  cfg_->RegisterUserSettingChange(&first);
  cfg_->RegisterUserSettingChange(&second);

  // A quote, a backslash and a newline are stored exactly as given, and appear escaped in the
  // quoted edit line.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLogTag, "a\"b\\c\n"));
  EXPECT_EQ(stored(keys::kLogTag), "a\"b\\c\n");
  EXPECT_TRUE(logged(R"(level=info msg=CONFIG EDIT: "dLogTag" set by user to "a\"b\\c\n")"));
  EXPECT_EQ(listener_.Keys(), std::vector<std::string>{keys::kLogTag});

  // UpdateAllConfig sends the empty key to every listener.
  cfg_->UpdateAllConfig();
  EXPECT_EQ(order,
            (std::vector<std::string>{"first:dLogTag", "second:dLogTag", "first:", "second:"}));

  // A listener taken off the list hears nothing more; the others still do.
  cfg_->UnregisterUserSettingChange(&first);
  // Cleared so the check below sees only the notices of the next write.
  order.clear();
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLogTag, "x"));
  EXPECT_EQ(order, std::vector<std::string>{"second:dLogTag"});
}

TEST_F(UserSettingsTest, StoreFailureIsReportedAndNotifiesNobody) {
  // Both channels are chosen so every per-channel key reaches the store write instead of being
  // skipped.
  store(keys::kAlarmChannel, "NO2");
  store(keys::kAnalogChannel, "CO");
  struct Case {
    std::string key, value;
  };
  const std::vector<Case> cases = {
      {keys::kLogTag, "Fence"},      {keys::kAlarmActive, "Enabled"},
      {keys::kAlarmTrigLev, "1500"}, {keys::kAlarmWarningLev, "500"},
      {keys::kAnalog0VLevel, "0"},   {keys::kAnalog5VLevel, "2000"},
      {"dSpan-NO2", "1.5"},          {keys::kLoggingOn, "Off"},
  };
  // Every case reaches the store write. The error wraps the store's error, the edit line was
  // already logged, and no listener is told.
  store_.SetFailWrites(true);
  for (const auto& c : cases) {
    const auto err = cfg_->SetUserConfigStr(c.key, c.value);
    ASSERT_TRUE(err) << c.key;
    EXPECT_EQ(err.Message(), "Failed to save config '" + c.key + "': settings store: write failed");
    EXPECT_TRUE(helpers::Is(err, testsupport::MemoryStore::ErrWriteFailed));
    EXPECT_TRUE(sink_.Contains("CONFIG EDIT: \"" + c.key + "\""));
  }
  EXPECT_TRUE(listener_.Keys().empty());
}

// --- Special cases ----------------------------------------------------------------------

TEST_F(UserSettingsTest, SpanReadsTheHeadOrTheStore) {
  // With no getter, the full span key is read from the store, and the defaults hold nothing under
  // that full key. The bare key reads its default.
  EXPECT_EQ(cfg_->RawConfigStr("dSpan-NO2"), "");  // the default belongs to "dSpan"
  EXPECT_EQ(cfg_->RawConfigStr(keys::kSpan), "1.000");
  store("dSpan-NO2", "1.5");
  EXPECT_EQ(cfg_->RawConfigStr("dSpan-NO2"), "1.5");

  std::vector<std::string> asked;
  // The getter knows only NO2, so CO falls back to its stored "2". Both channels are asked,
  // because the getter is called on every read.
  cfg_->RegisterGetSensorSpanCallback([&](const std::string& channel) {
    asked.push_back(channel);
    return std::pair<float, bool>(1.23456f, channel == "NO2");
  });
  EXPECT_EQ(cfg_->RawConfigStr("dSpan-NO2"), "1.235");
  store("dSpan-CO", "2");
  EXPECT_EQ(cfg_->RawConfigStr("dSpan-CO"), "2");  // unknown to the head
  EXPECT_EQ(asked, (std::vector<std::string>{"NO2", "CO"}));
}

TEST_F(UserSettingsTest, SpanWrites) {
  // Without a setter the text is only stored.
  ASSERT_FALSE(cfg_->SetUserConfigStr("dSpan-NO2", "1.25"));
  // The setter was not registered, so nothing went to the head.
  EXPECT_EQ(stored("dSpan-NO2"), "1.25");
  EXPECT_FALSE(sink_.Contains("Writing HEAD"));

  std::vector<std::pair<std::string, float>> set;
  cfg_->RegisterSetSensorSpanCallback(
      [&](const std::string& channel, float gain) { set.emplace_back(channel, gain); });
  // The setter gets the channel from the key and the parsed gain, and the store is still written.
  ASSERT_FALSE(cfg_->SetUserConfigStr("dSpan-NO2", "1.5"));
  EXPECT_EQ(stored("dSpan-NO2"), "1.5");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].first, "NO2");
  EXPECT_EQ(set[0].second, 1.5f);
  EXPECT_TRUE(logged("level=info msg=Writing HEAD Custom-Factor for channel NO2 = 1.5"));

  // A parse failure stores nothing (the value stays "1.5"), does not call the setter and sends no
  // notice. The error wraps helpers::ErrSyntax.
  const auto err = cfg_->SetUserConfigStr("dSpan-NO2", "1.5x");
  ASSERT_TRUE(err);
  EXPECT_EQ(
      err.Message(),
      R"(Failed to save config 'dSpan-NO2': strconv.ParseFloat: parsing "1.5x": invalid syntax)");
  EXPECT_TRUE(helpers::Is(err, helpers::ErrSyntax));
  EXPECT_TRUE(logged(
      R"(level=error msg=Could not convert Custom Factor string: 1.5x strconv.ParseFloat: parsing "1.5x": invalid syntax)"));
  EXPECT_EQ(stored("dSpan-NO2"), "1.5");
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(listener_.Keys(), (std::vector<std::string>{"dSpan-NO2", "dSpan-NO2"}));

  // Each of these is rejected by the 32-bit parse: empty text, two signs, NaN with a payload, a
  // value too large and a leading space.
  for (const std::string bad : {"", "+-1", "nan(1)", "1e99", " 1"}) {
    EXPECT_TRUE(cfg_->SetUserConfigStr("dSpan-NO2", bad)) << bad;
  }
  EXPECT_EQ(
      cfg_->SetUserConfigStr("dSpan-NO2", "1e99").Message(),
      R"(Failed to save config 'dSpan-NO2': strconv.ParseFloat: parsing "1e99": value out of range)");
  // A leading plus is accepted and gives 2.
  EXPECT_FALSE(cfg_->SetUserConfigStr("dSpan-NO2", "+2"));
  EXPECT_EQ(set.back().second, 2.0f);
}

TEST_F(UserSettingsTest, LoggingOnAdvancesTheLocation) {
  struct Case {
    std::optional<std::string> autoInc;   // stored "dLogAutoIncLocn"; absent: default On
    std::optional<std::string> location;  // stored "dLogLocation"
    std::string written;                  // value of "dLoggingOn"
    std::optional<std::string> expected;  // "dLogLocation" afterwards
    std::string logged;                   // an error line expected
  };
  // The default options end at "99", so "99" wraps to "01" and every result has two digits. An
  // absent location reads as 1 and becomes "02". "7" becomes "08". Logging off, or auto-increment
  // off, leaves the location alone. A non-number location is logged and left as it is.
  const std::vector<Case> cases = {
      {{}, "99", "On", "01", ""},
      {{}, "07", "On", "08", ""},
      {{}, "98", "On", "99", ""},
      {{}, {}, "On", "02", ""},
      {{}, "07", "Off", "07", ""},
      {"Off", "07", "On", "07", ""},
      {"On", "7", "On", "08", ""},
      {{},
       "abc",
       "On",
       "abc",
       R"(level=error msg=Current Location not a valid integer: strconv.Atoi: parsing "abc": invalid syntax)"},
  };
  for (const auto& c : cases) {
    // Both keys are erased so each case starts from the defaults or the values given.
    store_.Erase(keys::kLogAutoIncLocn);
    store_.Erase(keys::kLogLocation);
    if (c.autoInc) {
      store(keys::kLogAutoIncLocn, *c.autoInc);
    }
    if (c.location) {
      store(keys::kLogLocation, *c.location);
    }
    sink_.Clear();
    // Each case must add exactly one notice, the one for the logging setting.
    const auto before = listener_.Keys().size();
    ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLoggingOn, c.written));
    EXPECT_EQ(stored(keys::kLoggingOn), c.written);
    EXPECT_EQ(stored(keys::kLogLocation), c.expected)
        << c.location.value_or("-") << " " << c.written;
    // The location is written behind the user's back: no edit line, no notice.
    EXPECT_FALSE(sink_.Contains("\"dLogLocation\""));
    EXPECT_EQ(listener_.Keys().size(), before + 1);
    EXPECT_EQ(listener_.Keys().back(), keys::kLoggingOn);
    if (!c.logged.empty()) {
      EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
  }
}

TEST_F(UserSettingsTest, LocationWidthAndLimitFollowTheLastOption) {
  // The dynamic list replaces the default one; its last option "120" gives width 3 and maximum
  // 120.
  cfg_->SetUserConfigOptions(keys::kLogLocation, {false, false, {{"1", false}, {"120", false}}});
  store(keys::kLogLocation, "7");
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLoggingOn, "On"));
  EXPECT_EQ(stored(keys::kLogLocation), "008");
  store(keys::kLogLocation, "120");
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLoggingOn, "On"));
  EXPECT_EQ(stored(keys::kLogLocation), "001");

  // A last option of "xx" is not an integer, so the error is logged and the location keeps the
  // "001" from before.
  cfg_->SetUserConfigOptions(keys::kLogLocation, {false, false, {{"01", false}, {"xx", false}}});
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLoggingOn, "On"));
  EXPECT_EQ(stored(keys::kLogLocation), "001");
  EXPECT_TRUE(logged(
      R"(level=error msg=Max Location option not a valid integer: strconv.Atoi: parsing "xx": invalid syntax)"));
}

// With writes failing, the location update is logged as failed first, then the setting's own write
// fails and returns the error.
TEST_F(UserSettingsTest, LocationWriteFailureDoesNotStopTheSetting) {
  store(keys::kLogLocation, "07");
  store_.SetFailWrites(true);
  const auto err = cfg_->SetUserConfigStr(keys::kLoggingOn, "On");
  EXPECT_TRUE(err);  // the setting itself cannot be stored either
  EXPECT_TRUE(
      logged("level=error msg=Location AutoInc update failed: settings store: write failed"));
}

// The fixture selects no alarm channel, so the read is empty and the write stores nothing but
// still notifies.
TEST_F(UserSettingsTest, AlarmActivePerChannel) {
  // No channel chosen: reads empty, writes store nothing but are still announced.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmActive), "");
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmActive, "Enabled"));
  EXPECT_EQ(store_.Values().size(), 0u);
  EXPECT_EQ(listener_.Keys(), std::vector<std::string>{keys::kAlarmActive});

  store(keys::kAlarmChannel, "NO2");
  // Nothing is stored for NO2, so "Disabled" comes from the plain key's default, reached through
  // the channel store key.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmActive), "Disabled");
  EXPECT_FALSE(cfg_->ChLevelsConfig("NO2").Active);
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"On", "Enabled"}, {"Off", "Disabled"}, {"Enabled", "Enabled"}, {"odd", "odd"}, {"", ""}};
  for (const auto& [storedText, shown] : reads) {
    store("dAlarmActive-NO2", storedText);
    EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmActive), shown) << storedText;
  }

  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmActive, "Enabled"));
  EXPECT_EQ(stored("dAlarmActive-NO2"), "Enabled");
  // Only the per-channel key is written, never the plain key.
  EXPECT_EQ(stored(keys::kAlarmActive), std::nullopt);
  EXPECT_EQ(listener_.Keys().back(), keys::kAlarmActive);
  EXPECT_TRUE(cfg_->ChLevelsConfig("NO2").Active);
  // ChLevelsConfig takes its channel as an argument, whatever channel is selected. "On" counts as
  // active, and O3 with nothing stored reads its default, which is inactive.
  store("dAlarmActive-CO", "On");
  EXPECT_TRUE(cfg_->ChLevelsConfig("CO").Active);
  EXPECT_FALSE(cfg_->ChLevelsConfig("O3").Active);
}

TEST_F(UserSettingsTest, AlarmLevelsPerChannel) {
  // Registering the same optioner again just replaces the pointer with itself.
  cfg_->RegisterSensorValMenuOptions(&optioner_);
  // No channel, or "None": nothing read, nothing stored, but logged and announced.
  for (const auto& channel : std::vector<std::optional<std::string>>{std::nullopt, "None"}) {
    if (channel) {
      store(keys::kAlarmChannel, *channel);
    }
    sink_.Clear();
    EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmTrigLev), "");
    ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmTrigLev, "1500"));
    EXPECT_TRUE(sink_.Contains(R"(CONFIG EDIT: "dAlarmTrigLev" set by user to "1500")"));
    EXPECT_EQ(listener_.Keys().back(), keys::kAlarmTrigLev);
  }
  // Neither round stored a level; only the channel value itself is in the store.
  EXPECT_EQ(store_.Values(), (std::map<std::string, std::string>{{keys::kAlarmChannel, "None"}}));

  store(keys::kAlarmChannel, "NO2");
  // Nothing stored yet: the channel's default options.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmTrigLev), "A-NO2");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmWarningLev), "W-NO2");
  EXPECT_EQ(cfg_->ChLevelsConfig("NO2").Alarm, "A-NO2");

  // Option texts are stored in the standard unit; an empty text as it is.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmTrigLev, "1500"));
  // The fake reads option texts as thousandths: "1500" gives 1.5 and "250" gives 0.25.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmWarningLev, "250"));
  EXPECT_EQ(stored("dAlarmTrigLev-NO2"), "1.5");
  EXPECT_EQ(stored("dAlarmWarningLev-NO2"), "0.25");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmTrigLev), "[1.5]");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmWarningLev), "[0.25]");
  const auto levels = cfg_->ChLevelsConfig("NO2");
  EXPECT_EQ(levels.Alarm, "[1.5]");
  EXPECT_EQ(levels.Warning, "[0.25]");
  // An empty text is stored as it is, and the read then treats it as nothing stored and shows the
  // default again.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmTrigLev, ""));
  EXPECT_EQ(stored("dAlarmTrigLev-NO2"), "");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmTrigLev), "A-NO2");
  EXPECT_EQ(listener_.Keys().back(), keys::kAlarmTrigLev);  // the plain key

  // Localised input is made plain before it is converted.
  store(keys::kNumberFormat, "1.234,56");
  // The level options are numbers, so "2.500" is de-localised to "2500" before the fake turns it
  // into 2.5. Read directly, the point would be taken as a decimal point and give 0.0025.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmTrigLev, "2.500"));
  EXPECT_EQ(stored("dAlarmTrigLev-NO2"), "2.5");

  // The AQI is stored as given and read back without decimals.
  store(keys::kAlarmChannel, "AQI");
  // Alarm levels on the AQI skip the optioner, so the conversion count must not grow.
  const auto before = optioner_.converted.size();
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmTrigLev, "150"));
  EXPECT_EQ(stored("dAlarmTrigLev-AQI"), "150");
  EXPECT_EQ(optioner_.converted.size(), before);
  store("dAlarmTrigLev-AQI", "150.6");
  // AQI levels are read back rounded to whole numbers.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmTrigLev), "151");
  store("dAlarmTrigLev-AQI", "junk");
  // Stored text that does not parse falls back to the default options.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAlarmTrigLev), "A-AQI");
}

TEST_F(UserSettingsTest, AnalogueLevelsPerChannel) {
  // "dAnalogChannel" defaults to "None".
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAnalog0VLevel), "");
  // The analogue channel defaults to "None", so the write stores nothing at all.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAnalog0VLevel, "100"));
  EXPECT_TRUE(store_.Values().empty());

  store(keys::kAnalogChannel, "CO");
  // Nothing is stored for CO, so the plain key's default "0" is passed through the optioner.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAnalog0VLevel), "[0]");  // from the default "0"
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAnalog5VLevel, "2000"));
  EXPECT_EQ(stored("dAnalog5VLevel-CO"), "2");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAnalog5VLevel), "[2]");

  // The AQI is converted too.
  store(keys::kAnalogChannel, "AQI");
  // Analogue levels always convert, even on the AQI: "300" becomes 0.3, which reads back rounded
  // to "0".
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAnalog5VLevel, "300"));
  EXPECT_EQ(stored("dAnalog5VLevel-AQI"), "0.3");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAnalog5VLevel), "0");  // no decimals for the AQI
}

TEST_F(UserSettingsTest, FanSpeedOverride) {
  // With no override, the default speed is shown, then the stored one after the write.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kCalibFanSpeed), "297");
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kCalibFanSpeed, "300"));
  EXPECT_EQ(stored(keys::kCalibFanSpeed), "300");
  cfg_->SetFanConfigOverride({.InfoKnown = true, .HasFan = false, .SpeedHz = 350});
  EXPECT_EQ(cfg_->RawConfigStr(keys::kCalibFanSpeed), "300");
  cfg_->SetFanConfigOverride({.InfoKnown = true, .HasFan = true, .SpeedHz = 350});
  EXPECT_EQ(cfg_->RawConfigStr(keys::kCalibFanSpeed), "350");
}

TEST_F(UserSettingsTest, HotSpotLivesInMemoryOnly) {
  // A value in the store is ignored; the setting lives only in memory.
  store(keys::kWifiAccessPoint, "On");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kWifiAccessPoint), "Off");
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, "On"));
  EXPECT_EQ(cfg_->RawConfigStr(keys::kWifiAccessPoint), "On");
  EXPECT_EQ(listener_.Keys(), std::vector<std::string>{keys::kWifiAccessPoint});
  store_.Erase(keys::kWifiAccessPoint);
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, "On"));
  // Writes never reach the store, even when the store holds no value for this key.
  EXPECT_EQ(stored(keys::kWifiAccessPoint), std::nullopt);

  // A new start begins with it off.
  auto restarted = newConfig();
  ASSERT_NE(restarted, nullptr);
  // A new Config does not carry the in-memory value over and starts with the access point off.
  EXPECT_EQ(restarted->RawConfigStr(keys::kWifiAccessPoint), "Off");
  restarted->Close();
}

TEST_F(UserSettingsTest, TimeZoneComesFromTheControl) {
  // Reads come from the fake provider. The write stores nothing but still sends a notice.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kSystemTimezone), "Pacific/Auckland");
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kSystemTimezone, "Europe/Paris"));
  EXPECT_TRUE(store_.Values().empty());
  EXPECT_EQ(listener_.Keys(), std::vector<std::string>{keys::kSystemTimezone});

  // A failing provider gives an empty read and a warning line.
  timezone_.err = helpers::Error::New("timedatectl failed");
  sink_.Clear();
  EXPECT_EQ(cfg_->RawConfigStr(keys::kSystemTimezone), "");
  EXPECT_TRUE(logged("level=warning msg=could not get the current timezone: timedatectl failed"));
}

TEST_F(UserSettingsTest, StateKeysComeFromCallbacks) {
  // No callbacks are registered yet, so every state key reads empty.
  for (const std::string key : {keys::kSensorState, keys::kAlarmState, keys::kAnalogState}) {
    EXPECT_EQ(cfg_->RawConfigStr(key), "") << key;
  }
  EXPECT_EQ(cfg_->RawConfigStr(keys::kLogRepeat), "Daily");
  // A stored value for a state key is never consulted.
  store(keys::kAlarmState, "stored values are never read");
  bool unitsAsked = false;
  cfg_->RegisterGetMenuStateStrCallback([] { return std::string("health"); },
                                        [] { return std::string("alarms"); },
                                        [&] {
                                          unitsAsked = true;
                                          return std::string("units");
                                        },
                                        [] { return std::string("analogue"); });
  EXPECT_EQ(cfg_->RawConfigStr(keys::kSensorState), "health");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kAlarmState), "alarms");
  EXPECT_EQ(cfg_->RawConfigStr(keys::kAnalogState), "analogue");
  // None of these reads uses the units callback.
  EXPECT_FALSE(unitsAsked);
}

TEST_F(UserSettingsTest, TimeInUserFormat) {
  // The local zone is set to UTC so the shown hours do not depend on the machine, and the saved
  // zone is restored at the end.
  const helpers::Zone saved = helpers::LocalZone();
  helpers::SetLocalZone(helpers::Zone::UTC());
  const helpers::Time afternoon{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} + 13h +
                                5min};
  const helpers::Time night{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} + 30min};
  // The default setting is 24-hour.
  EXPECT_EQ(cfg_->TimeInUserFormat(afternoon), "13:05");  // default 24 h
  store(keys::k24hour, "12hr");
  EXPECT_EQ(cfg_->TimeInUserFormat(afternoon), "01:05 pm");
  // In 12-hour text, half past midnight shows as "12:30 am".
  EXPECT_EQ(cfg_->TimeInUserFormat(night), "12:30 am");
  store(keys::k24hour, "24hr");
  EXPECT_EQ(cfg_->TimeInUserFormat(night), "00:30");
  helpers::SetLocalZone(saved);
}

// --- Factory reset ----------------------------------------------------------------------

TEST_F(UserSettingsTest, ClearNonDBSettings) {
  const auto resetErr = helpers::Error::New("overlay reset failed");
  const auto wifiErr = helpers::Error::New("credentials not cleared");
  struct Case {
    bool resetSystem;
    halSystemer::ResetResult reset;
    helpers::Error wifi;
    bool wifiCalled;
    helpers::Error expected;
  };
  // Each case gives the reset flag, the reset result, the Wi-Fi error, whether Wi-Fi clearing
  // should run and the expected error. After a successful reset the Wi-Fi error goes unseen, and a
  // reset error wins over a Wi-Fi error.
  const std::vector<Case> cases = {
      {false, {true, {}}, {}, false, {}},
      {true, {true, {}}, wifiErr, false, {}},
      {true, {false, {}}, {}, true, {}},
      {true, {false, {}}, wifiErr, true, wifiErr},
      {true, {true, resetErr}, wifiErr, true, resetErr},
      {true, {false, resetErr}, {}, true, resetErr},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    // "On" is stored again each round so the reset visibly brings it back to its default "Off".
    store(keys::kWifiEnabled, "On");
    halSystem_.calls = 0;
    halSystem_.result = c.reset;
    wifi_.calls.clear();
    wifi_.err = c.wifi;
    const auto before = listener_.Keys().size();
    const auto err = cfg_->ClearNonDBSettings(c.resetSystem);
    EXPECT_TRUE(err == c.expected) << helpers::TextOf(err);
    EXPECT_EQ(stored(keys::kWifiEnabled), "Off");
    // Each round announces the reset setting exactly once, whatever happens to the system reset.
    EXPECT_EQ(listener_.Keys().size(), before + 1);
    EXPECT_EQ(halSystem_.calls, c.resetSystem ? 1 : 0);
    EXPECT_EQ(wifi_.calls, c.wifiCalled ? std::vector<bool>{true} : std::vector<bool>{});
  }
}

// --- Concurrency ------------------------------------------------------------------------

TEST_F(UserSettingsTest, ConcurrentWritesAndReads) {
  // A reader thread keeps running the read paths while this thread writes, to exercise the shared
  // locking.
  constexpr int kWrites = 300;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      (void)cfg_->UserConfigStr(keys::kLogTag);
      (void)cfg_->RawConfigStr(keys::kWifiAccessPoint);
      (void)cfg_->UserConfigOptions(keys::kAlarmChannel);
      (void)cfg_->LocaliseNum("1234.5");
      (void)cfg_->ChLevelsConfig("NO2");
    }
  });
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kLogTag, std::to_string(i)));
    ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, i % 2 == 0 ? "On" : "Off"));
    cfg_->SetUserConfigOptions(keys::kAlarmChannel, {false, false, {{std::to_string(i), false}}});
    // Every 50 writes the dynamic lists are cleared; the later writes set the list again, so the
    // final list holds only the last value.
    if (i % 50 == 0) {
      cfg_->ClearMenuDynOptions();
    }
  }
  done = true;
  reader.join();
  // The last write wins. Write 299 is odd, so the access point ends "Off". Each iteration sends
  // two notices, giving 600 in total.
  EXPECT_EQ(cfg_->RawConfigStr(keys::kLogTag), std::to_string(kWrites - 1));
  EXPECT_EQ(cfg_->RawConfigStr(keys::kWifiAccessPoint), "Off");
  EXPECT_EQ(cfg_->UserConfigOptions(keys::kAlarmChannel),
            std::vector<std::string>{std::to_string(kWrites - 1)});
  EXPECT_EQ(listener_.Keys().size(), 2u * kWrites);
}

}  // namespace
}  // namespace config
