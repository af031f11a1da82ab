// The pop-up queue: order by priority and arrival, the minimum display time, the return to
// the saved screen, dequeuing, re-queuing and the screens that hold pop-ups back.
#include "internal/ui/display/popupQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/alertTestSupport.hpp"

namespace display::alerttest {
namespace {

using namespace std::chrono_literals;
using B = buttons::ID;

// The three SensorAlarmPopup keys differ only by subject. kSensor has kWarnA's subject under
// another screen, so keys compare by screen and subject together.
const queueKey kWarnA{M::SensorAlarmPopup, "NO2"};
const queueKey kWarnB{M::SensorAlarmPopup, "O3"};
const queueKey kAlarm{M::SensorAlarmPopup, "CO"};
const queueKey kSensor{M::WarningPopup, "NO2"};

class PopupQueue : public PopupTest {
 protected:
  // Expects a new entry, so each call needs a key that is neither queued nor
  // dismissed-but-not-dequeued. The counting content is returned so a test can read its fills and
  // ready marks.
  std::shared_ptr<CountingData> queue(const queueKey& key, int priority,
                                      onPopupEventFunc cb = nullptr) {
    auto data = std::make_shared<CountingData>();
    EXPECT_TRUE(mgr_.queuePopup(key, data, priority, std::move(cb)));
    return data;
  }
  // Gives empty when popupShowing reports none, which is also the case whenever the current screen
  // is not the head's pop-up.
  std::string showingID() {
    const auto s = mgr_.popupShowing();
    return s.Showing ? s.ID : "";
  }
};

// Every mode from 0 to 29 is checked against a fixed set of blocking numbers, so adding a blocking
// mode means updating both IsBlockingMode and this set.
TEST_F(PopupQueue, BlockingModes) {
  for (int m = 0; m <= 29; ++m) {
    const auto mode = static_cast<M>(m);
    const bool blocking = m == 8 || m == 9 || m == 11 || m == 12 || m == 13 || (m >= 17 && m <= 21);
    EXPECT_EQ(IsBlockingMode(mode), blocking) << m;
  }
}

// NO2 and O3 share priority 1000, so NO2, queued first, becomes the head. CO at 2000 then goes in
// front and replaces NO2 on screen. Each later dismissal moves on by priority and then by arrival,
// and NO2's content is filled a second time when it comes back.
TEST_F(PopupQueue, EqualPrioritiesShowInArrivalOrderAndAHigherOneTakesOver) {
  auto a = queue(kWarnA, 1000);
  auto b = queue(kWarnB, 1000);
  EXPECT_EQ(tick(), M::SensorAlarmPopup);
  EXPECT_EQ(showingID(), "NO2");
  EXPECT_EQ(a->updates, 1);
  // A poll with an unchanged head answers Current, the "stay" value.
  EXPECT_EQ(tick(), M::Current) << "shown once";

  auto alarm = queue(kAlarm, 2000);
  EXPECT_EQ(tick(), M::SensorAlarmPopup);
  EXPECT_EQ(showingID(), "CO");
  EXPECT_EQ(alarm->updates, 1);

  clock_.Advance(2s);
  EXPECT_EQ(press(B::Right), M::SensorAlarmPopup);
  EXPECT_EQ(showingID(), "NO2");
  EXPECT_EQ(a->updates, 2);
  clock_.Advance(2s);
  EXPECT_EQ(press(B::Right), M::SensorAlarmPopup);
  EXPECT_EQ(showingID(), "O3");
  EXPECT_EQ(b->updates, 1);
}

// The sensor warning at 0 queues behind the shown battery at 500, so the head does not change and
// nothing switches.
TEST_F(PopupQueue, LowerPriorityQueuedLaterWaitsBehindTheHead) {
  queue(kBattery, 500);
  EXPECT_EQ(tick(), M::LowBatteryPopup);
  queue(kSensor, 0);
  EXPECT_EQ(tick(), M::Current);
  EXPECT_EQ(showingID(), "battery low");
}

// At 1s, Ok is refused and the pop-up stays. At exactly 2s a poll still does not mark it ready,
// yet Ok is accepted, so the press check admits the boundary that OnUpdated waits past.
TEST_F(PopupQueue, APressBeforeTheMinimumTimeDoesNothing) {
  auto data = queue(kBattery, 500);
  ASSERT_EQ(tick(), M::LowBatteryPopup);

  clock_.Advance(1s);
  EXPECT_EQ(press(B::Ok), M::Current);
  EXPECT_EQ(showingID(), "battery low");
  tick();
  EXPECT_EQ(data->readies, 0);

  clock_.Advance(1s);  // exactly the minimum time: ready only once it is past
  tick();
  EXPECT_EQ(data->readies, 0);
  // The queue is empty after this dismissal, so the answer is the return screen, not another
  // pop-up.
  EXPECT_EQ(press(B::Ok), M::SensorSummary);
  EXPECT_FALSE(mgr_.popupShowing().Showing);
}

// With 3s configured, 2.5s is too early for both the ready mark and a press. At 3.5s two polls
// still give only one OnUpdated call.
TEST_F(PopupQueue, ThePopupIsMarkedReadyOnceAfterTheMinimumTime) {
  cfg_.display.MinPopupInterval = 3s;
  auto data = queue(kBattery, 500);
  ASSERT_EQ(tick(), M::LowBatteryPopup);
  clock_.Advance(2500ms);
  tick();
  EXPECT_EQ(data->readies, 0);
  EXPECT_EQ(press(B::Ok), M::Current) << "the configured time applies to presses too";
  clock_.Advance(1s);
  tick();
  tick();
  EXPECT_EQ(data->readies, 1);
}

// None dismisses right after the pop-up shows, with no wait at all.
TEST_F(PopupQueue, NoneDismissesAtOnce) {
  queue(kBattery, 500);
  ASSERT_EQ(tick(), M::LowBatteryPopup);
  EXPECT_EQ(press(B::None), M::SensorSummary);
}

// In each case the alarm shows first and its dismissal answers the warning pop-up, not the saved
// screen. Only the last dismissal returns to the screen saved when the alarm was shown. From the
// splash screen a real button goes to SensorSummary instead, while None goes back to the splash
// screen.
TEST_F(PopupQueue, TheLastDismissalReturnsToTheSavedScreen) {
  const struct {
    M saved;
    B button;
    M back;
  } cases[] = {
      {M::Splash, B::Left, M::SensorSummary},  // a real button leaves the splash screen
      {M::Splash, B::None, M::Splash},
      {M::Settings, B::Ok, M::Settings},
      {M::SensorAQI, B::Right, M::SensorAQI},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(tpdisplay::String(c.saved));
    store_.current = c.saved;
    // Each case gets a fresh subject, because the previous case's keys were dismissed but never
    // dequeued, so queuing them again would add no entry.
    const std::string id = std::to_string(++n);
    queue({M::SensorAlarmPopup, id}, 1000);
    queue({M::WarningPopup, id}, 0);
    ASSERT_EQ(tick(), M::SensorAlarmPopup);
    clock_.Advance(2s);
    ASSERT_EQ(press(c.button), M::WarningPopup) << "the saved screen waits for the last one";
    clock_.Advance(2s);
    EXPECT_EQ(press(c.button), c.back);
  }
}

// Withdrawing the waiting NO2 answers Current, leaves CO on screen and never fills NO2's content.
// A second withdrawal of the now-unknown key also answers Current.
TEST_F(PopupQueue, DequeuingAWaitingPopupIsSilent) {
  queue(kAlarm, 2000);
  auto waiting = queue(kWarnA, 1000);
  ASSERT_EQ(tick(), M::SensorAlarmPopup);

  EXPECT_EQ(mgr_.dequeuePopup(kWarnA), M::Current);
  EXPECT_FALSE(mgr_.popupInQueue(kWarnA));
  EXPECT_EQ(showingID(), "CO");
  EXPECT_EQ(waiting->updates, 0);
  EXPECT_EQ(mgr_.dequeuePopup(kWarnA), M::Current) << "unknown key";
}

// Withdrawing the shown CO answers the next head's mode and fills NO2 at once. The test then makes
// that mode current, because popupShowing reports only then. Withdrawing the last one answers the
// return screen.
TEST_F(PopupQueue, DequeuingTheShowingPopupMovesOn) {
  queue(kAlarm, 2000);
  auto next = queue(kWarnA, 1000);
  ASSERT_EQ(tick(), M::SensorAlarmPopup);

  // No minimum time for a withdrawal.
  EXPECT_EQ(mgr_.dequeuePopup(kAlarm), M::SensorAlarmPopup);
  store_.current = M::SensorAlarmPopup;
  EXPECT_EQ(showingID(), "NO2");
  EXPECT_EQ(next->updates, 1);
  EXPECT_EQ(mgr_.dequeuePopup(kWarnA), M::SensorSummary);
}

// While an upgrade screen covers the shown alarm, withdrawing the alarm answers Current instead of
// the next pop-up. Polls keep NO2 back until the current screen is no longer blocking, and then
// one poll shows NO2 and fills its content.
TEST_F(PopupQueue, APopupWithdrawnUnderABlockingScreenLetsTheNextOneShow) {
  queue(kAlarm, 2000);
  auto next = queue(kWarnA, 1000);
  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  store_.current = M::UpgradeProgress;  // covers the shown alarm

  EXPECT_EQ(mgr_.dequeuePopup(kAlarm), M::Current);
  EXPECT_EQ(tick(), M::Current) << "still held back";
  store_.current = M::SensorSummary;
  EXPECT_EQ(tick(), M::SensorAlarmPopup);
  EXPECT_EQ(showingID(), "NO2");
  EXPECT_EQ(next->updates, 1);
}

// After the user dismisses it, the key stays known, so re-queuing answers false and shows nothing.
// Once the producer dequeues it, which answers Current since it no longer shows, queuing it again
// shows it anew.
TEST_F(PopupQueue, ADismissedKeyComesBackOnlyAfterItsDequeue) {
  queue(kSensor, 0);
  ASSERT_EQ(tick(), M::WarningPopup);
  clock_.Advance(2s);
  ASSERT_EQ(press(B::Ok), M::SensorSummary);

  auto again = std::make_shared<CountingData>();
  EXPECT_FALSE(mgr_.queuePopup(kSensor, again, 0, nullptr));
  EXPECT_FALSE(mgr_.popupInQueue(kSensor));
  EXPECT_EQ(tick(), M::Current);

  EXPECT_EQ(mgr_.dequeuePopup(kSensor), M::Current);
  EXPECT_TRUE(mgr_.queuePopup(kSensor, again, 0, nullptr));
  EXPECT_EQ(tick(), M::WarningPopup);
  EXPECT_EQ(again->updates, 1);
}

// Re-queuing a known key answers false and only swaps the content. The shown CO is refilled at
// once, the waiting NO2 is filled only when it comes up, and the replaced contents are never
// filled again.
TEST_F(PopupQueue, QueuingAShownKeyAgainRefreshesItsContent) {
  auto first = queue(kAlarm, 2000);
  auto waiting = queue(kWarnA, 1000);
  ASSERT_EQ(tick(), M::SensorAlarmPopup);

  auto shown = std::make_shared<CountingData>();
  EXPECT_FALSE(mgr_.queuePopup(kAlarm, shown, 9999, nullptr));
  EXPECT_EQ(shown->updates, 1) << "the showing pop-up refreshes at once";
  auto later = std::make_shared<CountingData>();
  EXPECT_FALSE(mgr_.queuePopup(kWarnA, later, 1000, nullptr));
  EXPECT_EQ(later->updates, 0) << "a waiting one takes the content for later";

  clock_.Advance(2s);
  ASSERT_EQ(press(B::Ok), M::SensorAlarmPopup);
  EXPECT_EQ(later->updates, 1);
  EXPECT_EQ(waiting->updates, 0);
  EXPECT_EQ(first->updates, 1);
}

// Each blocking screen, and then a confirm dialog over Settings, keeps the battery pop-up back.
// Once the dialog closes the pop-up shows, and None returns to Settings. The closing dequeue
// forgets the key so the next round can queue it again.
TEST_F(PopupQueue, BlockingScreensAndDialogsHoldPopupsBack) {
  for (const M blocking : {M::UpgradeProgress, M::Shutdown, M::CalibrationInProgress}) {
    SCOPED_TRACE(tpdisplay::String(blocking));
    store_.current = blocking;
    queue(kBattery, 500);
    EXPECT_FALSE(mgr_.canShowPopup());
    EXPECT_EQ(tick(), M::Current);
    EXPECT_FALSE(mgr_.popupShowing().Showing);

    store_.current = M::Settings;
    dialog_.showing = true;
    EXPECT_EQ(tick(), M::Current);
    dialog_.showing = false;
    EXPECT_EQ(tick(), M::LowBatteryPopup);
    EXPECT_EQ(press(B::None), M::Settings) << "saved when shown, not when queued";
    ASSERT_EQ(mgr_.dequeuePopup(kBattery), M::Current);
  }
}

// The callback gets each press past the minimum time with its button and id. False keeps the
// pop-up up and answers Current, while true lets the dismissal go ahead.
TEST_F(PopupQueue, TheCallbackDecidesTheDismissal) {
  std::vector<std::pair<B, std::string>> calls;
  bool allow = false;
  queue(kAlarm, 2000, [&](B b, const std::string& id) {
    calls.emplace_back(b, id);
    return allow;
  });
  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  clock_.Advance(2s);

  EXPECT_EQ(press(B::Left), M::Current);
  EXPECT_EQ(showingID(), "CO");
  allow = true;
  EXPECT_EQ(press(B::Right), M::SensorSummary);
  EXPECT_EQ(calls, (std::vector<std::pair<B, std::string>>{{B::Left, "CO"}, {B::Right, "CO"}}));
}

// The callback withdraws its own pop-up during the dismissal. That withdrawal answers Current, the
// press still answers the return screen, and afterwards the key is forgotten.
TEST_F(PopupQueue, ACallbackThatDequeuesItsOwnPopupForgetsTheKey) {
  queue(kAlarm, 2000, [&](B, const std::string&) {
    EXPECT_EQ(mgr_.dequeuePopup(kAlarm), M::Current) << "the running dismissal removes it";
    return true;
  });
  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  clock_.Advance(2s);
  EXPECT_EQ(press(B::Ok), M::SensorSummary);

  EXPECT_TRUE(mgr_.queuePopup(kAlarm, std::make_shared<CountingData>(), 2000, nullptr))
      << "queued anew, as after any dequeue";
}

}  // namespace
}  // namespace display::alerttest
