// The relays that carry calls from other threads onto the UI thread: a call made on another
// thread waits in the executor until the UI thread runs it, a call on the UI thread runs at
// once, and nothing passes before Open, after Close or after the relay is gone.
#include "cmd/lumbra/appMain/uiRelay.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace appMain {

namespace keys = tpconfig::keys;

namespace {

class UiRelayTest : public ::testing::Test {
 protected:
  UiRelayTest() { executor_.BindToCurrentThread(); }

  std::unique_ptr<SettingListenerOnUi> makeListener() {
    return std::make_unique<SettingListenerOnUi>(executor_, [this](const std::string& key) {
      EXPECT_TRUE(executor_.OnUiThread());
      keys_.push_back(key);
    });
  }
  // The change notice as a writer on another thread sends it.
  static void fromAnotherThread(tpconfig::UserSettingChanger& listener, const std::string& key) {
    std::thread([&] { listener.UserSettingChanged(key); }).join();
  }

  platform::UiExecutor executor_;
  std::vector<std::string> keys_;
};

TEST_F(UiRelayTest, CallsRunOnTheUiThreadOnlyWhileOpen) {
  auto listener = makeListener();
  fromAnotherThread(*listener, keys::kAQIOn);
  executor_.Drain();
  EXPECT_TRUE(keys_.empty()) << "not open yet";

  listener->Open();
  fromAnotherThread(*listener, keys::kAQIIndex);
  EXPECT_TRUE(keys_.empty()) << "waits for the UI thread";
  executor_.Drain();
  listener->UserSettingChanged(keys::kAlarmActive);  // on the UI thread: at once
  EXPECT_EQ(keys_, (std::vector<std::string>{keys::kAQIIndex, keys::kAlarmActive}));

  fromAnotherThread(*listener, keys::kAlarmTrigLev);
  listener->Close();
  executor_.Drain();
  EXPECT_EQ(keys_.size(), 2U) << "a call that reaches the UI thread after Close does nothing";
}

TEST_F(UiRelayTest, ACallQueuedForARelayThatIsGoneDoesNothing) {
  auto listener = makeListener();
  listener->Open();
  fromAnotherThread(*listener, keys::kAQIOn);
  listener.reset();  // the owning component is destroyed before the UI thread runs the call
  EXPECT_EQ(executor_.Drain(), 1U);
  EXPECT_TRUE(keys_.empty());
}

}  // namespace
}  // namespace appMain
