// The hardware services as the builder runs them, and the fuel gauge as the power supply
// reads it.
#pragma once

#include <memory>
#include <string>

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/config/config.hpp"
#include "internal/hal/fuelGauge/fuelGauge.hpp"
#include "internal/hal/halGPIO/halGPIO.hpp"
#include "internal/hal/halLCD/halLCD.hpp"
#include "internal/hal/halPWM/halPWM.hpp"
#include "internal/hal/halPower/halPower.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/hal/halSysInfo/halSysInfo.hpp"
#include "internal/hal/halUART/halUART.hpp"
#include "internal/hal/halUSB/halUSB.hpp"

namespace appMain {

// The SQLite store: the database of readings, settings and activity rows. Built, it is
// registered with the configuration as the settings store; Init opens the file.
class StorageOf final : public StorageComponent {
 public:
  // configer_ is declared before storage_, so it is built first and storage_ is handed a reference
  // to a finished configer; keep that member order.
  StorageOf(dbg::Logger& logger, config::Config& config, const platform::Clock& clock)
      : configer_(config),
        storage_(logger, configer_, halStorage::StorageOptions{.clock = clock}) {}
  std::string_view Name() const override { return "storage"; }
  helpers::Error Init() override { return storage_.Init(); }
  helpers::Error Close() override { return storage_.Close(); }
  // The argument order differs from the storage call below: the interface passes (type, userID,
  // data), and Storage takes (userID, type, data).
  void LogUserActivity(tphalStorage::DBActivityType type, const std::string& userID,
                       const std::string& data) override {
    storage_.LogUserActivity(userID, type, data);
  }
  halStorage::Storage& Store() { return storage_; }

 private:
  halStorage::ConfigerFor<config::Config> configer_;
  halStorage::Storage storage_;
};

class UARTComponent final : public Component {
 public:
  // The factory passes the UART data from the sensor settings as options, and this port is the one
  // the sensor manager reads.
  UARTComponent(dbg::Logger& logger, const tpconfig::UARTOptions& options)
      : uart_("head", logger, options) {}
  std::string_view Name() const override { return "serial port"; }
  // Init has no result to report, so the builder's Init step always sees success here.
  helpers::Error Init() override {
    uart_.Init();
    return {};
  }
  helpers::Error Close() override { return uart_.Close(); }
  halUART::UART& Port() { return uart_; }

 private:
  halUART::UART uart_;
};

class LCDComponent final : public Component {
 public:
  // As in StorageOf, configer_ must stay declared before lcd_ because lcd_ is constructed with a
  // reference to it.
  LCDComponent(dbg::Logger& logger, const config::Config& config)
      : configer_(config), lcd_(logger, configer_) {}
  std::string_view Name() const override { return "lcd"; }
  // The LCD needs no Init override; Close shuts it down and always reports no error.
  helpers::Error Close() override {
    lcd_.Close();
    return {};
  }
  halLCD::LCD& LCD() { return lcd_; }

 private:
  halLCD::ConfigerFor<config::Config> configer_;
  halLCD::LCD lcd_;
};

class USBComponent final : public Component {
 public:
  // Takes sole ownership of the USB object; every method dereferences usb_, so the pointer must
  // not be null.
  explicit USBComponent(std::unique_ptr<halUSB::USB> usb) : usb_(std::move(usb)) {}
  std::string_view Name() const override { return "usb state"; }
  // Each builder Update pass is forwarded to the USB object, which the factory built over the
  // state-file path and the clock.
  void Update() override { usb_->Update(); }
  helpers::Error Close() override { return usb_->Close(); }
  halUSB::USB& USB() { return *usb_; }

 private:
  std::unique_ptr<halUSB::USB> usb_;
};

class PWMComponent final : public Component {
 public:
  explicit PWMComponent(dbg::Logger& logger) : pwm_(logger) {}
  std::string_view Name() const override { return "pwm buzzer"; }
  // The pattern thread starts at the builder's Init step.
  helpers::Error Init() override {
    pwm_.Start();
    return {};
  }
  helpers::Error Close() override { return pwm_.Close(); }
  halPWM::PWM& PWM() { return pwm_; }

 private:
  halPWM::PWM pwm_;
};

// The fuel gauge; its averaging thread runs from construction to Close.
class FuelGaugeComponent final : public Component, public halPower::fuelGauger {
 public:
  // Constructing the component constructs gauge_, so the gauge is live before Init and stays live
  // until Close.
  FuelGaugeComponent() = default;
  std::string_view Name() const override { return "fuel gauge"; }
  helpers::Error Close() override { return gauge_.Close(); }

  // Every query forwards to gauge_ as is, except the four counters that go through widen.
  helpers::Reading<int> Capacity(int mV) override { return gauge_.Capacity(mV); }
  helpers::Result<int> CapacityFG() override { return gauge_.CapacityFG(); }
  helpers::Result<std::string> CapacityLevel() override { return gauge_.CapacityLevel(); }
  helpers::Result<float> CapacityRaw() override { return gauge_.CapacityRaw(); }
  // ChargeCycles, Q, Qdesign and Qmax come back from the gauge as int and are widened to the
  // std::int64_t that the fuelGauger interface returns.
  helpers::Result<std::int64_t> ChargeCycles() override { return widen(gauge_.ChargeCycles()); }
  helpers::Result<float> Current() override { return gauge_.Current(); }
  helpers::Result<std::string> Health() override { return gauge_.Health(); }
  helpers::Result<float> PowerAverage() override { return gauge_.PowerAverage(); }
  helpers::Result<bool> Present() override { return gauge_.Present(); }
  helpers::Result<std::int64_t> Q() override { return widen(gauge_.Q()); }
  helpers::Result<std::int64_t> Qdesign() override { return widen(gauge_.Qdesign()); }
  helpers::Result<std::int64_t> Qmax() override { return widen(gauge_.Qmax()); }
  helpers::Result<std::string> Status() override { return gauge_.Status(); }
  helpers::Result<std::string> Supply() override { return gauge_.Supply(); }
  helpers::Result<float> Temperature() override { return gauge_.Temperature(); }
  helpers::Result<helpers::Duration> TimeTill() override { return gauge_.TimeTill(); }
  helpers::Result<float> Voltage() override { return gauge_.Voltage(); }

 private:
  // A failed reading keeps its error; a good one is cast to the wider type, so 1200 becomes 1200
  // and no value can be lost.
  static helpers::Result<std::int64_t> widen(helpers::Result<int> v) {
    if (!v) {
      return helpers::Fail(v.error());
    }
    return static_cast<std::int64_t>(*v);
  }
  fuelGauge::FuelGauge gauge_;
};

class PowerSupplyComponent final : public Component {
 public:
  // The gauge is held by reference; the factory passes the FuelGaugeComponent here, so that
  // component must outlive the supply.
  PowerSupplyComponent(dbg::Logger& logger, halPower::fuelGauger& gauge) : supply_(logger, gauge) {}
  std::string_view Name() const override { return "power supply"; }
  helpers::Error Init() override {
    supply_.Init();
    return {};
  }
  // This forwards the builder's step that follows every component's Init, so the supply can act
  // once all its peers are initialised.
  void InitsComplete() override { supply_.InitsComplete(); }
  helpers::Error Close() override {
    supply_.Close();
    return {};
  }
  halPower::PowerSupply& Supply() { return supply_; }

 private:
  halPower::PowerSupply supply_;
};

class SysInfoComponent final : public Component {
 public:
  SysInfoComponent(dbg::Logger& logger, platform::CommandRunner& runner) : info_(logger, runner) {}
  std::string_view Name() const override { return "system information"; }
  halSysInfo::SysInfo& Info() { return info_; }

 private:
  halSysInfo::SysInfo info_;
};

class GpioButtons final : public GpioComponent {
 public:
  // The GPIO is built with default ({}) options, the logger and the clock.
  GpioButtons(dbg::Logger& logger, platform::Clock& clock) : gpio_(logger, {}, clock) {}
  std::string_view Name() const override { return "gpio"; }
  helpers::Error Init() override {
    gpio_.Init();
    return {};
  }
  // The queue is shared so that a merged queue or the display can keep reading events without
  // owning this component.
  std::shared_ptr<ButtonQueue> Buttons() override { return gpio_.Events(); }
  // This blocks the calling thread until stop is requested, and the GPIO feeds the watchdog
  // participant while it waits.
  void PollForEvents(std::stop_token stop, watchdog::Participant& participant) override {
    gpio_.PollForEvents(stop, participant);
  }

 private:
  halGPIO::GPIO gpio_;
};

}  // namespace appMain
