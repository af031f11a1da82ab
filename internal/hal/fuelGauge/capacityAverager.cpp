/*
 * Turns gauge voltage and current into a battery percentage and averages it. RawPercent corrects
 * the voltage and maps it through a sigmoid, keeping a CurveState for its hold rule. The sampling
 * thread calls Sample on a fixed schedule. Sample reads the gauge and, under samplesMutx_, feeds a
 * SampleRing whose rounded mean Capacity returns.
 */
#include "internal/hal/fuelGauge/capacityAverager.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace fuelGauge {

namespace {

// Failures between two printed ones, the printed one included.
constexpr int kErrorPrintEvery = 61;

// The voltage the charger adds at the battery terminals, by supply voltage.
float chargerLift(float supplyMv) {
  // Each tier includes its top value: 7000 mV lifts 0.04 V, while 7001 mV lifts 0.20 V.
  if (supplyMv <= 7000) {
    return 0.04f;
  }
  if (supplyMv <= 10000) {
    return 0.20f;
  }
  return 0.22f;
}

}  // namespace

float RawPercent(CurveState& state, float supplyMv, float volts, float amps,
                 platform::SteadyTime now) {
  // The hold applies only after a first value, with a supply and no charge current. Once the hold
  // is over the supply is zeroed, so no lift is subtracted.
  if (state.started && supplyMv > 0 && amps <= 0) {
    if (now - state.startTime < kHoldPeriod) {
      return state.lastValue;
    }
    supplyMv = 0;
  }
  state.lastSupply = supplyMv;

  float v = volts;
  if (supplyMv > 0) {
    v -= chargerLift(supplyMv);
  }
  // A discharge above 0.2 A pulls the terminal voltage below the resting voltage.
  const float load = -0.2f - amps;
  if (load > 0) {
    // At -1 A the load is 0.8, which adds 0.2 V, so 10.8 V reads as 11.0 V.
    v += 0.25f * load;
  }
  // At 11.2 V this is 100 / 1.95, about 51.28. The 0.95 lets the curve pass 100, hence the clamp.
  const double sigmoid = 100.0 / (0.95 + std::exp(-3.5 * (static_cast<double>(v) - 11.2)));
  const float pct = std::clamp(static_cast<float>(sigmoid), 0.0f, 100.0f);

  // Only the first computation sets startTime, so the hold period never restarts.
  if (!state.started) {
    state.started = true;
    state.startTime = now;
    state.firstValue = pct;
  }
  state.lastValue = pct;
  return pct;
}

void SampleRing::Add(float pct) {
  if (index_ == kSize) {
    // Each wrap starts the sum afresh, so the running updates cannot drift.
    index_ = 0;
    full_ = true;
    sum_ = 0;
    for (const float s : samples_) {
      sum_ += s;
    }
  }
  // Subtracting the overwritten slot keeps sum_ equal to the held samples; before the first wrap
  // that slot is still zero.
  sum_ += static_cast<double>(pct) - static_cast<double>(samples_[index_]);
  samples_[index_] = pct;
  ++index_;
}

int SampleRing::RoundedMean() const {
  const std::size_t n = Count();
  if (n == 0) {
    return 0;
  }
  return static_cast<int>(std::lround(sum_ / static_cast<double>(n)));
}

Printer StandardOutput() {
  return [](const std::string& line) { std::cout << line << std::endl; };
}

CapacityAverager::CapacityAverager(const FuelGauger& gauge, platform::Clock& clock, Printer print)
    : gauge_(gauge), clock_(clock), print_(std::move(print)) {
}

void CapacityAverager::Sample() {
  (void)gauge_.CapacityFG();
  const auto volts = gauge_.Voltage();
  const auto amps = gauge_.Current();
  if (!volts) {
    failed(volts.error());
    return;
  }
  if (!amps) {
    failed(amps.error());
    return;
  }
  (void)gauge_.Temperature();  // read with the others; the curve does not use it

  const platform::SteadyTime now = clock_.Steady();
  std::lock_guard lock(samplesMutx_);
  const float pct = RawPercent(curve_, static_cast<float>(maxChargeV_), *volts, *amps, now);
  currentCapVal_ = pct;
  samples_.Add(pct);
}

void CapacityAverager::failed(const helpers::Error& err) {
  // Failures 1, 62, 123 and so on are printed; good samples in between leave the count alone.
  if (errCount_ >= kErrorPrintEvery) {
    errCount_ = 0;
  }
  if (errCount_ == 0) {
    print_("Error reading fuel gauge: " + err.Message());
  }
  ++errCount_;
}

void CapacityAverager::Start(helpers::Duration interval) {
  std::lock_guard lock(threadM_);
  if (started_) {
    return;
  }
  started_ = true;
  thread_ = std::jthread([this, interval](std::stop_token stop) { run(stop, interval); });
}

void CapacityAverager::Stop() {
  std::jthread thread;
  {
    std::lock_guard lock(threadM_);
    thread = std::move(thread_);
  }
  if (thread.joinable()) {
    thread.request_stop();
    thread.join();
  }
}

void CapacityAverager::run(std::stop_token stop, helpers::Duration interval) {
  platform::SteadyTime next = clock_.Steady();
  for (;;) {
    next += interval;
    auto wait = next - clock_.Steady();
    if (wait < helpers::Duration::zero()) {
      // Behind schedule (a slow read): missed ticks are dropped, not made up.
      next = clock_.Steady();
      wait = helpers::Duration::zero();
    }
    if (!clock_.SleepFor(wait, stop)) {
      return;
    }
    Sample();
  }
}

int CapacityAverager::Capacity(int supplyMv) {
  std::lock_guard lock(samplesMutx_);
  maxChargeV_ = supplyMv;
  return samples_.RoundedMean();
}

float CapacityAverager::CapacityRaw() const {
  std::lock_guard lock(samplesMutx_);
  return currentCapVal_;
}

}  // namespace fuelGauge
