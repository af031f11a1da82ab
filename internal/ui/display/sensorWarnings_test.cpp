// The sensor-warning pop-ups: what counts as a problem, and the pop-ups that come, change
// and go with the snapshots.
#include "internal/ui/display/sensorWarnings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/display/alertTestSupport.hpp"

namespace display::alerttest {
namespace {

using namespace std::chrono_literals;

// A channel as a test writes it. With the defaults it has no problem.
struct ch {
  std::string name;
  bool failed = false;
  bool aging = false;
  helpers::Error err{};
};

// Display names are the raw name plus " shown", so tests can tell which of the two a pop-up shows.
tpdisplay::SensorDisplayData displayData(const std::vector<ch>& chans,
                                         helpers::Error headErr = {}) {
  tpdisplay::SensorDisplayData d;
  d.Err = headErr;
  for (const ch& c : chans) {
    tpdisplay::DisplayDetail detail;
    detail.Name = c.name;
    detail.DisplayName = c.name + " shown";
    detail.Status.IsSensorFailed = c.failed;
    detail.Status.IsSensorAging = c.aging;
    detail.Error = c.err;
    d.DispData.push_back(detail);
  }
  return d;
}

// A bare or wrapped ErrNoValuesYet gives way to the flags, but another error with similar text
// still counts. An error outranks a failure, and a failure outranks ageing.
TEST(ChannelProblem, ErrorFailureOrAgeingButNotTheWaitForValues) {
  const helpers::Error lost = helpers::Error::New("comms lost");
  const struct {
    ch c;
    const char* problem;
  } cases[] = {
      {{"A"}, ""},
      {{"A", false, false, tpsensor::ErrNoValuesYet}, ""},
      {{"A", false, true, helpers::Wrap(tpsensor::ErrNoValuesYet, "NO2")},
       "Aging. Consider Replacing"},
      {{"A", false, false, helpers::Error::New("No values from head yet")},
       "No values from head yet"},
      {{"A", true, true, lost}, "comms lost"},
      {{"A", true, true}, "Failed. Please Replace"},
      {{"A", false, true}, "Aging. Consider Replacing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(channelProblem(displayData({c.c}).DispData[0]), c.problem) << c.problem;
  }
}

class SensorWarnings : public PopupTest {
 protected:
  M update(const std::vector<ch>& chans, helpers::Error headErr = {}) {
    return warnings_.update(displayData(chans, headErr));
  }
  // Checks mgr_'s queue for the channel's warning key.
  bool queued(const std::string& name) { return mgr_.popupInQueue({M::WarningPopup, name}); }

  RecordingPopups recorder_{mgr_};
  sensWarningPopup warnings_{recorder_, store_};
};

TEST_F(SensorWarnings, AWarningComesChangesAndGoes) {
  // O3 has no problem, so only NO2 is queued.
  EXPECT_EQ(update({{"NO2", false, true}, {"O3"}}), M::Current);
  ASSERT_EQ(recorder_.queuings.size(), 1u);
  EXPECT_EQ(recorder_.queuings[0].key, (queueKey{M::WarningPopup, "NO2"}));
  EXPECT_EQ(recorder_.queuings[0].priority, 0);
  ASSERT_EQ(tick(), M::WarningPopup);
  EXPECT_EQ(store_.warning.sourceLabel().Text(), "NO2 shown");
  EXPECT_EQ(store_.warning.problemLabel().Text(), "Aging. Consider Replacing");

  // The changed problem is queued again under the same key, and the shown label takes the new
  // text.
  EXPECT_EQ(update({{"NO2", true, true}, {"O3"}}), M::Current);
  EXPECT_EQ(store_.warning.problemLabel().Text(), "Failed. Please Replace") << "refreshed";
  EXPECT_EQ(update({{"NO2", true, true}, {"O3"}}), M::Current);
  EXPECT_EQ(recorder_.queuings.size(), 2u) << "nothing new";

  // NO2 was on screen, so withdrawing it returns the mode to switch to.
  EXPECT_EQ(update({{"NO2"}, {"O3"}}), M::SensorSummary) << "the showing one went";
  EXPECT_FALSE(queued("NO2"));
}

TEST_F(SensorWarnings, ADismissedWarningStaysAwayUntilTheChannelClears) {
  update({{"NO2", false, true}});
  ASSERT_EQ(tick(), M::WarningPopup);
  clock_.Advance(2s);
  ASSERT_EQ(press(buttons::ID::Ok), M::SensorSummary);

  // After the dismissal, a changed problem for the same channel does not show again until a
  // snapshot clears it.
  update({{"NO2", true}});
  EXPECT_EQ(tick(), M::Current);
  update({{"NO2"}});
  update({{"NO2", true}});
  EXPECT_EQ(tick(), M::WarningPopup);
  EXPECT_EQ(store_.warning.problemLabel().Text(), "Failed. Please Replace");
}

TEST_F(SensorWarnings, AHeadErrorClearsEveryWarning) {
  const helpers::Error head = helpers::Error::New("Sensor not connected");
  // A head error gives every channel an empty problem, so even a failed flag raises nothing.
  EXPECT_EQ(update({{"X", true}}, head), M::Current) << "nothing to raise";
  EXPECT_TRUE(recorder_.queuings.empty());

  update({{"NO2", true}, {"O3", false, true}});
  EXPECT_TRUE(queued("NO2") && queued("O3"));
  // The head error withdraws both pop-ups. After recovery, only the channels that still have a
  // problem come back.
  update({{"NO2", true}, {"O3", false, true}}, head);
  EXPECT_FALSE(queued("NO2") || queued("O3"));
  update({{"NO2", true}, {"O3"}});
  EXPECT_TRUE(queued("NO2"));
  EXPECT_FALSE(queued("O3"));
}

TEST_F(SensorWarnings, ANewChannelListReplacesTheWarnings) {
  update({{"NO2", false, true}, {"O3", true}});
  const struct {
    const char* what;
    std::vector<ch> chans;
    bool no2;
    bool o3;
    bool co;
  } steps[] = {
      {"reordered", {{"O3", true}, {"NO2", false, true}}, true, true, false},
      {"one more", {{"O3", true}, {"NO2"}, {"CO", false, true}}, false, true, true},
      {"renamed", {{"O3", true}, {"NO2"}, {"CO2", false, true}}, false, true, false},
  };
  // Each step changes the list, so all old warnings clear and the current ones are raised.
  // Reordering brings both back, CO appears with its ageing, and renaming CO to CO2 withdraws CO.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    update(s.chans);
    EXPECT_EQ(queued("NO2"), s.no2);
    EXPECT_EQ(queued("O3"), s.o3);
    EXPECT_EQ(queued("CO"), s.co);
  }
}

}  // namespace
}  // namespace display::alerttest
