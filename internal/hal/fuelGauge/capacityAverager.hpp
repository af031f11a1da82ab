// The battery percentage shown to the user: a sigmoid curve over the battery voltage,
// corrected for the charger's lift of the voltage and for the load current, averaged over
// the last 30 samples taken once a second by a background thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "internal/platform/clock.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace fuelGauge {

// The gauge readings the averager samples.
class FuelGauger {
 public:
  virtual ~FuelGauger() = default;
  virtual helpers::Result<int> CapacityFG() const = 0;
  virtual helpers::Result<float> Current() const = 0;  // A, positive while charging
  virtual helpers::Result<float> Temperature() const = 0;
  virtual helpers::Result<float> Voltage() const = 0;  // V
};

// What the curve remembers between samples.
struct CurveState {
  bool started = false;              // a value has been computed
  platform::SteadyTime startTime{};  // when the first value was computed
  float lastValue = 0;               // the last value computed
  float firstValue = 0;
  float lastSupply = 0;  // the supply (mV) the last computation used
};

// While a supply is reported but no current flows into the battery, the last value is kept
// until this long after the first one; afterwards the supply is ignored.
inline constexpr std::chrono::seconds kHoldPeriod{30};

// The raw battery percentage (0 to 100) for the battery voltage and current with a supply of
// supplyMv millivolts (0 for none), at steady time now. During the hold period it returns
// the last value without computing.
float RawPercent(CurveState& state, float supplyMv, float volts, float amps,
                 platform::SteadyTime now);

// The last kSize percentages with their running sum.
class SampleRing {
 public:
  static constexpr std::size_t kSize = 30;

  void Add(float pct);
  // The number of samples held (at most kSize).
  std::size_t Count() const { return full_ ? kSize : index_; }
  double Sum() const { return sum_; }
  // The mean rounded to the nearest integer, halves away from zero; 0 when empty.
  int RoundedMean() const;

 private:
  std::array<float, kSize> samples_{};
  std::size_t index_ = 0;
  bool full_ = false;
  double sum_ = 0;
};

// Receives one line of text, without its line end.
using Printer = std::function<void(const std::string&)>;
// Writes each line to the process's standard output.
Printer StandardOutput();

// Samples the gauge into a SampleRing. Failed reads print
// "Error reading fuel gauge: <error>" at the first failure and then at every 61st.
class CapacityAverager {
 public:
  CapacityAverager(const FuelGauger& gauge, platform::Clock& clock, Printer print);
  ~CapacityAverager() { Stop(); }
  CapacityAverager(const CapacityAverager&) = delete;
  CapacityAverager& operator=(const CapacityAverager&) = delete;

  // Takes one sample. Run by the sampling thread; call it directly only while that thread
  // is not running.
  void Sample();
  // Starts the thread that samples every interval (positive). Only the first call counts.
  void Start(helpers::Duration interval);
  // Stops the sampling thread and waits for it to end.
  void Stop();

  // Remembers the supply for the following samples and returns the rounded mean.
  int Capacity(int supplyMv);
  // The last raw percentage.
  float CapacityRaw() const;

 private:
  void run(std::stop_token stop, helpers::Duration interval);
  void failed(const helpers::Error& err);

  const FuelGauger& gauge_;
  platform::Clock& clock_;
  Printer print_;

  mutable std::mutex samplesMutx_;  // guards the fields down to maxChargeV_
  CurveState curve_;
  SampleRing samples_;
  float currentCapVal_ = 0;
  int maxChargeV_ = 0;

  int errCount_ = 0;  // failures since the last printed one; the sampling side only

  std::mutex threadM_;  // guards thread_ and started_
  std::jthread thread_;
  bool started_ = false;
};

}  // namespace fuelGauge
