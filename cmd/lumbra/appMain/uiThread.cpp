#include "cmd/lumbra/appMain/uiThread.hpp"

namespace appMain {

using namespace std::chrono_literals;

UiThread::UiThread(UiDisplayer& display, std::function<void()> checkIn,
                   const platform::Clock& clock)
    : display_(display),
      checkIn_(std::move(checkIn)),
      clock_(clock),
      nextTick_(clock.Steady() + 1ms) {
}

void UiThread::resetTicker() {
  nextTick_ = clock_.Steady() + 1s;
}

void UiThread::OnTick() {
  display_.Update();
  resetTicker();
}

void UiThread::OnButton(const buttons::Event& event) {
  switch (event.Type) {
    case buttons::Action::Press:
      display_.ButtonPressed(event.ID, event.Duration);
      display_.UpdateFromUserInput();
      resetTicker();
      break;
    case buttons::Action::Release:
      display_.ButtonReleased(event.ID);  // no redraw, the refresh keeps its time
      break;
    default:
      display_.UpdateFromUserInput();
      resetTicker();
      break;
  }
}

void UiThread::Run(platform::UiExecutor& executor, ButtonQueue& buttons, std::stop_token stop) {
  executor.BindToCurrentThread();
  // Hands each button event over to this thread and waits until it has been handled, so
  // events queue in the button queue and nowhere else.
  std::stop_source forwardStop;
  std::stop_callback alsoOnAppStop(stop, [&] { forwardStop.request_stop(); });
  std::jthread forwarder([&] {
    while (auto event = buttons.Pop(forwardStop.get_token())) {
      const buttons::Event e = *event;
      if (!executor.RunSync([this, e] { OnButton(e); }, std::nullopt, forwardStop.get_token())) {
        return;
      }
    }
  });
  while (!stop.stop_requested()) {
    checkIn_();
    // The executor waits on real time; the refresh time comes from the clock.
    const auto wait = nextTick_ - clock_.Steady();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::max(wait, platform::SteadyTime::duration::zero()));
    const auto wake = executor.RunUntil(deadline, stop);
    if (wake == platform::UiExecutor::Wake::Deadline && clock_.Steady() >= nextTick_) {
      OnTick();
    }
  }
  forwardStop.request_stop();
}

}  // namespace appMain
