// Data control as the builder runs it: dataControl::DataControl (the logging of the
// readings, the exports and the analogue output) over the configuration, the sensor
// manager, the store, the statistics table, the serial numbers and the board's DAC, each
// reached through the small interface data control declares.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/config/config.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/dataControl/storageFor.hpp"
#include "internal/hal/halDAC/halDAC.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/serialnum/serialnum.hpp"

namespace appMain {

// Owns one adapter per dependency and the DataControl built over them; the adapters hold
// references, so every object passed to the constructor must outlive this component.
class DataControlComponent final : public Component {
 public:
  // The adapters are initialised before control_ because they are declared before it. dac_ is not
  // named in this list, so it is default-constructed with the device path before New receives it.
  DataControlComponent(dbg::Logger& logger, config::Config& config, sensor::Sensor& sensor,
                       halStorage::Storage& storage, sensorStats::SensorStats& stats,
                       const serialnum::SerialNumber& numbers, platform::Clock& clock)
      : configer_(config),
        sensorer_(sensor),
        storer_(storage),
        stater_(stats),
        serial_(numbers),
        control_(dataControl::DataControl::New(logger, configer_, sensorer_, storer_, stater_,
                                               serial_, dac_, {.clock = clock})) {}
  std::string_view Name() const override { return "data control"; }
  // Init keeps the base default, so this component never reports a start-up failure; the other
  // steps forward to control_ unchanged.
  void InitsComplete() override { control_->InitsComplete(); }
  void Update() override { control_->Update(); }
  helpers::Error Close() override { return control_->Close(); }
  // Hands out the inner DataControl so other components can be wired to it; the reference is valid
  // only while this component lives.
  dataControl::DataControl& Control() { return *control_; }

 private:
  // Forwards each call unchanged to config::Config, exposing just the calls data control declares.
  class Config final : public dataControl::configer {
   public:
    explicit Config(config::Config& c) : c_(c) {}
    std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }
    helpers::Result<std::string> RawConfigStrWithDBKey(const std::string& key,
                                                       const std::string& storeKey) override {
      return c_.RawConfigStrWithDBKey(key, storeKey);
    }
    void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) override {
      c_.RegisterUserSettingChange(listener);
    }
    tpconfig::SensorConfig SensorSettings() const override { return c_.SensorSettings(); }
    tpconfig::UpgradeConfig UpgradeSettings() const override { return c_.UpgradeSettings(); }

   private:
    config::Config& c_;
  };

  // Looks at the snapshot without consuming it.
  class Sensor final : public dataControl::sensorer {
   public:
    explicit Sensor(sensor::Sensor& s) : s_(s) {}
    // Only the snapshot is kept; the bool in the returned pair is discarded.
    tpsensor::SensorReadData UpdatedData() override { return s_.UpdatedData(false).first; }

   private:
    sensor::Sensor& s_;
  };

  class SerialNumber final : public dataControl::kestleSerialNumber {
   public:
    explicit SerialNumber(const serialnum::SerialNumber& s) : s_(s) {}
    std::string Box() const override { return s_.Box(); }

   private:
    const serialnum::SerialNumber& s_;
  };

  // The board's DAC attribute file.
  class DAC final : public dataControl::analogOutputer {
   public:
    // The default path comes from platform::DevicePath; a caller may pass another file, and each
    // SetExtAnalogue5VLevel call writes to whichever path was stored here.
    explicit DAC(std::string dacFile = platform::DevicePath(halDAC::kDACFile))
        : dacFile_(std::move(dacFile)) {}
    helpers::Error SetExtAnalogue5VLevel(int mV) override {
      return halDAC::SetExtAnalogue5VLevel(mV, dacFile_);
    }

   private:
    std::string dacFile_;
  };

  // Declaration order is construction order: control_ comes last, so it is built after every
  // adapter it references and destroyed before them.
  Config configer_;
  Sensor sensorer_;
  dataControl::StorageFor storer_;
  sensorStats::StaterFor<sensorStats::SensorStats> stater_;
  SerialNumber serial_;
  DAC dac_;
  std::unique_ptr<dataControl::DataControl> control_;
};

}  // namespace appMain
