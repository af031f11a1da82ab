// The analogue output: levels, states, error texts and when the DAC is written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/dataControl/testDoubles.hpp"

namespace dataControl {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::channel;
using testing::Rig;
using testing::status;
using tpdataControl::AnalogOutputResult;
using tpdataControl::AnalogVoutState;

// Concentrations that evaluateAnalogOut rejects as invalid values, even with a valid range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A rig whose output follows "NO2" over 0 to 0.2 with the output enabled.
struct AnalogRig : Rig {
  // The levels are set raw because evaluateAnalogOut reads them through the raw lookup, under the
  // channel's own names.
  AnalogRig() : Rig(at(10, 0, 0)) {
    config.Set(keys::kAnalogChannel, "NO2");
    config.Set(keys::kAnalogEnabled, "Enabled");
    config.SetRaw("dAnalog0VLevel-NO2", "0");
    config.SetRaw("dAnalog5VLevel-NO2", "0.2");
    SetChannels({channel("NO2", 0.05f), channel("O3", 0.5f)});
  }
  // The channels are set under the sensor double's mutex, because the threaded test changes them
  // while passes read the snapshot.
  void SetChannels(std::vector<tpsensor::Channel> channels) {
    std::lock_guard lock(sensor.m_);
    sensor.snapshot.Data = std::move(channels);
  }
  // A main-loop pass with a new concentration, a minute after the last.
  void Pass() {
    // The one-minute step is the beat against which the ten-minute error log interval is counted.
    clock.Advance(1min);
    sensor.NewConcentration(clock.Now());
    dc->Update();
  }
  // Empty when no error is stored.
  std::string ErrText() const {
    const auto r = dc->AnalogOutputError();
    return r.Err ? r.Err.Message() : "";
  }
};

struct OutputCase {
  const char* name;
  std::function<void(AnalogRig&)> arrange;
  // When false, the pass runs through InitsComplete, which evaluates without a snapshot.
  bool withSnapshot;
  // Both the single DAC write expected and the stored MilliVolts.
  int wantMV;
  AnalogVoutState wantState;
  std::string wantErr;  // empty: none
};

// NO2 is placed after another channel, so it must be found by name and not by position. The levels
// default to the rig's range of 0 to 0.2.
OutputCase valueCase(const char* name, float value, int mV, AnalogVoutState state,
                     std::string err = "", const char* level0 = "0", const char* level5 = "0.2") {
  return OutputCase{name,
                    [=](AnalogRig& r) {
                      r.config.SetRaw("dAnalog0VLevel-NO2", level0);
                      r.config.SetRaw("dAnalog5VLevel-NO2", level5);
                      r.SetChannels({channel("O3", 1), channel("NO2", value)});
                    },
                    true,
                    mV,
                    state,
                    std::move(err)};
}

// Each case runs on a fresh rig and expects one DAC write and one export notification, and for an
// error also exactly one error log.
TEST(AnalogOutput, LevelsStatesAndErrors) {
  using S = AnalogVoutState;
  // Worked levels: 0.5 over 0 to 1000 is 2.5 mV, rounded to 3. 3e38 over 0 to 1e-37 is about
  // 1.5e79 mV, held at 5000 as Above. 0 over -3.4e38 to 3.4e38 is half the range, 2500 mV. 1e39
  // does not fit a float and fails to parse.
  const std::vector<OutputCase> cases = {
      valueCase("in range", 0.05f, 1250, S::InRange),
      valueCase("above", 0.3f, 5000, S::Above),
      valueCase("below", -0.01f, 0, S::Below),
      valueCase("top of the range", 0.2f, 5000, S::InRange),
      valueCase("half rounds away from zero", 0.5f, 3, S::InRange, "", "0", "1000"),
      valueCase("offset range", 15, 2500, S::InRange, "", "10", "20"),
      valueCase("both ends 0", 0.05f, 5000, S::InRange, "Invalid Conc. range: 0-0", "0", "0"),
      valueCase("reversed range", 0.05f, 5000, S::InRange, "Invalid Conc. range: 5-1", "5", "1"),
      valueCase("0V level not a number", 0.05f, 5000, S::InRange, "Failed to parse 0V level: abc",
                "abc", "1"),
      valueCase("5V level NaN", 0.05f, 5000, S::InRange, "Failed to parse 5V level: nan", "0",
                "nan"),
      valueCase("5V level infinite", 0.05f, 5000, S::InRange, "Failed to parse 5V level: inf", "0",
                "inf"),
      valueCase("5V level beyond a float", 0.05f, 5000, S::InRange,
                "Failed to parse 5V level: 1e39", "0", "1e39"),
      valueCase("concentration NaN", kNaN, 5000, S::InRange, "Channel conc. invalid: NaN"),
      valueCase("concentration infinite", kInf, 5000, S::InRange, "Channel conc. invalid: +Inf"),
      valueCase("tiny range, large value", 3e38f, 5000, S::Above, "", "0", "1e-37"),
      valueCase("tiny range, large negative value", -3e38f, 0, S::Below, "", "0", "1e-37"),
      valueCase("widest range", 0, 2500, S::InRange, "", "-3.4e38", "3.4e38"),
      {"no channel selected", [](AnalogRig& r) { r.config.Set(keys::kAnalogChannel, "None"); },
       true, 5000, S::InRange, "No monitor channel selected"},
      {"empty channel, output disabled",
       [](AnalogRig& r) {
         // The channel check fails first, but the output was already read as disabled, so 0 mV is
         // written rather than full scale.
         r.config.Set(keys::kAnalogChannel, "");
         r.config.Set(keys::kAnalogEnabled, "Disabled");
       },
       true, 0, S::InRange, "No monitor channel selected"},
      {"output disabled", [](AnalogRig& r) { r.config.Set(keys::kAnalogEnabled, "Disabled"); },
       true, 0, S::InRange, "Output disabled"},
      {"0V level unreadable",
       [](AnalogRig& r) {
         // A failing raw lookup; its text appears in the error after the level's name.
         r.config.rawErrors["dAnalog0VLevel-NO2"] = helpers::Error::New("scanning row: busy");
       },
       true, 5000, S::InRange, "Failed to get 0V level: scanning row: busy"},
      {"5V level unreadable",
       [](AnalogRig& r) { r.config.rawErrors["dAnalog5VLevel-NO2"] = helpers::Error::New("x"); },
       true, 5000, S::InRange, "Failed to get 5V level: x"},
      {"no snapshot", [](AnalogRig&) {}, false, 5000, S::InRange, "No sensor data available"},
      {"head error",
       [](AnalogRig& r) {
         std::lock_guard lock(r.sensor.m_);
         // A head error is stored with the prefix Head.
         r.sensor.snapshot.Err = tpsensor::ErrSensorNotConnected;
       },
       true, 5000, S::InRange, "Head: Sensor not connected"},
      {"channel not reported", [](AnalogRig& r) { r.SetChannels({channel("O3", 1)}); }, true, 5000,
       S::InRange, "Channel not available"},
      {"channel with an error",
       [](AnalogRig& r) {
         auto ch = channel("NO2", 0.05f);
         // A channel that carries an error counts as not reported.
         ch.Error = tpsensor::ErrNoValuesYet;
         r.SetChannels({ch});
       },
       true, 5000, S::InRange, "Channel not available"},
      {"aging alone is valid",
       [](AnalogRig& r) { r.SetChannels({channel("NO2", 0.05f, status("a"))}); }, true, 1250,
       S::InRange, ""},
      {"failed and aging",
       [](AnalogRig& r) { r.SetChannels({channel("NO2", 0.05f, status("fa"))}); }, true, 5000,
       S::InRange, "Channel conc. invalid: fa"},
      {"every flag", [](AnalogRig& r) { r.SetChannels({channel("NO2", 0.05f, status("fawzcs"))}); },
       true, 5000, S::InRange, "Channel conc. invalid: fawzcs"},
      {"standby, disabled wins first",
       [](AnalogRig& r) {
         // The enabled check comes before the status checks, so standby is never reported while
         // the output is off.
         r.config.Set(keys::kAnalogEnabled, "Disabled");
         r.SetChannels({channel("NO2", 0.05f, status("s"))});
       },
       true, 0, S::InRange, "Output disabled"},
  };
  for (const auto& c : cases) {
    AnalogRig rig;
    c.arrange(rig);
    if (c.withSnapshot) {
      rig.Pass();
    } else {
      rig.dc->InitsComplete();
    }
    const AnalogOutputResult r = rig.dc->AnalogOutputError();
    // Exactly one write in every case, including the error cases at full scale.
    EXPECT_EQ(rig.dac.Writes(), std::vector<int>{c.wantMV}) << c.name;
    EXPECT_EQ(r.MilliVolts, c.wantMV) << c.name;
    EXPECT_EQ(r.State, c.wantState) << c.name;
    EXPECT_EQ(rig.ErrText(), c.wantErr) << c.name;
    if (c.wantErr.empty()) {
      EXPECT_EQ(r.ChanRawName, "NO2") << c.name;
      EXPECT_EQ(rig.Count("error", "Analog-Out error"), 0) << c.name;
    } else {
      // On an error, the stored name and value come from an evaluation that stopped before setting
      // them.
      EXPECT_EQ(r.ChanRawName, "") << c.name;
      EXPECT_EQ(r.Value, 0) << c.name;
      // The logged line is the label, then ": ", then the error text.
      EXPECT_EQ(rig.Count("error", "Analog-Out error, monitor chan \"" +
                                       rig.config.UserConfigStr(keys::kAnalogChannel) +
                                       "\": " + c.wantErr),
                1)
          << c.name;
    }
    EXPECT_EQ(rig.actions.AnalogChanges(), 1) << c.name;
  }
}

TEST(AnalogOutput, FirstPassWithDefaultsWritesZero) {
  // With the channel None and the output off, the first pass still writes 0 mV. The update line
  // shows the channel setting, a zero value and 0.000V.
  Rig rig;
  rig.config.Set(keys::kAnalogChannel, "None");
  rig.config.Set(keys::kAnalogEnabled, "Disabled");
  rig.dc->InitsComplete();
  EXPECT_EQ(rig.dac.Writes(), std::vector<int>{0});
  EXPECT_EQ(rig.dc->AnalogOutputError().Err.Message(), "No monitor channel selected");
  EXPECT_TRUE(rig.sink.Contains(
      "[a]Analog-Out update, monitor chan \"None\"=0.000000: 0.000V, err = No monitor channel "
      "selected"));
}

TEST(AnalogOutput, ALastingErrorIsLoggedEveryTenMinutesAndWrittenOnce) {
  AnalogRig rig;
  rig.SetChannels({channel("O3", 1)});  // "Channel not available"
  for (int minute = 0; minute < 25; ++minute) {
    rig.Pass();
  }
  // Only the first pass writes, because the level stays 5000 and the error text never changes.
  EXPECT_EQ(rig.dac.Writes(), std::vector<int>{5000});
  // At its start, then more than 10 minutes later (11 and 22 minutes on a one-minute beat).
  EXPECT_EQ(rig.Count("error", "Analog-Out error, monitor chan \"NO2\": Channel not available"), 3);
  // The later passes neither write nor store, so export actions hear of the first pass only.
  EXPECT_EQ(rig.actions.AnalogChanges(), 1);

  // A different error is logged and stored at once, without a write at the same level.
  rig.SetChannels({channel("NO2", 0.05f, status("w"))});
  // The new error is stored at once because its text differs from the last evaluation error. There
  // is no write, because the level is still 5000.
  rig.Pass();
  EXPECT_EQ(rig.ErrText(), "Channel conc. invalid: w");
  EXPECT_EQ(rig.dac.Writes().size(), 1u);
  EXPECT_EQ(rig.actions.AnalogChanges(), 2);

  // Resolved: logged, written, cleared.
  rig.SetChannels({channel("NO2", 0.1f)});
  // 0.1 over 0 to 0.2 gives 2500 mV, and the write is forced because an error was stored.
  rig.Pass();
  EXPECT_EQ(rig.dac.Writes(), (std::vector<int>{5000, 2500}));
  EXPECT_EQ(rig.ErrText(), "");
  EXPECT_EQ(rig.Count("info", "Analog-Out error resolved"), 1);

  // The same level again: nothing written, nobody told.
  rig.Pass();
  EXPECT_EQ(rig.dac.Writes().size(), 2u);
  // The count stays at 3, set by the resolving pass.
  EXPECT_EQ(rig.actions.AnalogChanges(), 3);
}

TEST(AnalogOutput, ASettingChangeReevaluatesTheKeptSnapshot) {
  AnalogRig rig;
  rig.Pass();
  EXPECT_EQ(rig.dac.Writes(), std::vector<int>{1250});
  // The raw level must be changed too, because the evaluation reads it raw: 0.05 over 0 to 0.1
  // gives 2500 mV.
  rig.config.SetRaw("dAnalog5VLevel-NO2", "0.1");
  rig.config.Change(keys::kAnalog5VLevel, "0.1");
  EXPECT_EQ(rig.dac.Writes(), (std::vector<int>{1250, 2500}));
  // Disabling also re-evaluates the kept snapshot and writes 0 mV.
  rig.config.Change(keys::kAnalogEnabled, "Disabled");
  EXPECT_EQ(rig.dac.Writes(), (std::vector<int>{1250, 2500, 0}));
  EXPECT_EQ(rig.ErrText(), "Output disabled");
  rig.config.Change(keys::kUnitsGas, "ppb");  // not an analogue key
  EXPECT_EQ(rig.dac.Writes().size(), 3u);
}

TEST(AnalogOutput, ADACFailureIsStoredWithTheLevelTriedAndRetried) {
  AnalogRig rig;
  // Every DAC write fails from here until fail is cleared.
  rig.dac.fail = helpers::Error::New("write /sys/dac: permission denied");
  rig.Pass();
  rig.Pass();
  rig.Pass();
  auto r = rig.dc->AnalogOutputError();
  EXPECT_EQ(r.MilliVolts, -1);
  EXPECT_EQ(rig.ErrText(), "H/W err setting 1250: write /sys/dac: permission denied");
  // Each pass retries the write because the stored -1 matches no level.
  EXPECT_EQ(rig.dac.Writes(), (std::vector<int>{1250, 1250, 1250}));  // tried on every pass
  // Logged once: the text stays the same and the three passes fall within the interval.
  EXPECT_EQ(rig.Count("error", "Analog-Out error, monitor chan \"NO2\": H/W err setting 1250"), 1);
  EXPECT_EQ(rig.Count("info", "resolved"), 0);

  // During a lasting evaluation error the DAC fault is shown, and logged once.
  rig.config.Change(keys::kAnalogEnabled, "Disabled");
  // The 0 mV write fails. Output disabled is logged as a new evaluation error, and the DAC error
  // is logged again because its text now names level 0.
  rig.Pass();
  EXPECT_EQ(rig.ErrText(), "H/W err setting 0: write /sys/dac: permission denied");
  EXPECT_EQ(rig.Count("error", "Analog-Out error, monitor chan \"NO2\": Output disabled"), 1);
  EXPECT_EQ(rig.Count("error", "H/W err setting 0"), 1);

  // The DAC works again: the evaluation error is shown in its place.
  rig.dac.fail = {};
  // Level 0 is written because the stored level is -1. The error is stored because dacFault_ was
  // set, and it is not logged again because the evaluation text is unchanged.
  rig.Pass();
  r = rig.dc->AnalogOutputError();
  EXPECT_EQ(r.MilliVolts, 0);
  EXPECT_EQ(rig.ErrText(), "Output disabled");
  EXPECT_EQ(rig.Count("error", "Analog-Out error, monitor chan \"NO2\": Output disabled"), 1);

  // And a valid concentration resolves it.
  rig.config.Change(keys::kAnalogEnabled, "Enabled");
  EXPECT_EQ(rig.ErrText(), "");
  EXPECT_EQ(rig.dc->AnalogOutputError().MilliVolts, 1250);
  EXPECT_EQ(rig.Count("info", "Analog-Out error resolved"), 1);
}

TEST(AnalogOutput, PassesFromSeveralThreadsEndConsistent) {
  AnalogRig rig;
  rig.Pass();
  // Each Change requests a re-evaluation of the kept snapshot from a second thread, racing the
  // main thread's passes, which the coalescing loop serialises.
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      rig.config.Change(keys::kAnalog5VLevel, "0.2");
    }
  });
  for (int i = 0; i < 200; ++i) {
    rig.SetChannels({channel("NO2", i % 2 == 0 ? 0.05f : 0.1f)});
    rig.Pass();
    (void)rig.dc->AnalogOutputError();
  }
  writer.join();
  const auto r = rig.dc->AnalogOutputError();
  // The last snapshot, at i = 199, is 0.1, giving 2500 mV. Requests that run late re-evaluate that
  // same kept snapshot.
  EXPECT_EQ(r.MilliVolts, 2500);  // the last snapshot's level
  EXPECT_EQ(rig.dac.Writes().back(), 2500);
}

}  // namespace
}  // namespace dataControl
