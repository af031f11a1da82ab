// Data control's export notices over the display's fakes: the dialog each one opens (its
// text and button hint) and its log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {
namespace {

using disptest::DisplayRig;
using Opts = tpdisplay::DialogBtnOpts;

class ExportNoticesTest : public ::testing::Test {
 protected:
  // The sink is cleared after the display is built, so lines logged while building do not count in
  // the one-line log checks.
  void SetUp() override {
    d_ = &rig_.make();
    rig_.sink.Clear();
  }
  // The one dialog announced since the last call.
  disptest::FakeMenu::announced onlyDialog() {
    // A wrong count fails the test but still returns: with no dialog an empty value is returned
    // instead of reading back() of an empty vector.
    EXPECT_EQ(rig_.menu.dialogs.size(), 1U);
    disptest::FakeMenu::announced out =
        rig_.menu.dialogs.empty() ? disptest::FakeMenu::announced{} : rig_.menu.dialogs.back();
    // Clearing means each call sees only the dialogs announced since the previous call, which the
    // loop in the success test relies on.
    rig_.menu.dialogs.clear();
    return out;
  }

  DisplayRig rig_;
  Display* d_ = nullptr;
};

TEST_F(ExportNoticesTest, StartAsksToWaitWithoutAHint) {
  d_->OnStart("CSV", "Last 7 days");
  const auto dialog = onlyDialog();
  EXPECT_EQ(dialog.message, "Exporting data for CSV\nFrom: Last 7 days\n\nPlease wait...");
  EXPECT_EQ(dialog.opts, Opts::NoHint);
  // The expected debug line is the level, then msg= and the logged arguments joined by spaces.
  EXPECT_EQ(rig_.messagesWith("level=debug msg=Export started dialog CSV Last 7 days").size(), 1U);
}

// XML has no extension, so its message holds an empty one. The 1234 count goes only to the log and
// never into the dialog text.
TEST_F(ExportNoticesTest, SuccessNamesTheFileOfTheFormatButNotTheCount) {
  struct Case {
    std::string format, extension;
  };
  const std::vector<Case> cases = {{"Cloud", ".sync"}, {"CSV", ".csv"}, {"XML", ""}};
  for (const Case& c : cases) {
    d_->OnSuccess(c.format, "All", 1234);
    const auto dialog = onlyDialog();
    EXPECT_EQ(dialog.message,
              "Export to " + c.format +
                  " complete!\nFrom: All\n\nPlease connect to USB and\nretrieve the " +
                  c.extension + " file!\n\n");
    EXPECT_EQ(dialog.opts, Opts::PressOk);
  }
  // Without an extension two blanks stand between the words.
  d_->OnSuccess("XML", "All", 0);
  EXPECT_NE(onlyDialog().message.find("retrieve the  file!"), std::string::npos);
  // Only the CSV case logged with 1234, so exactly one line matches.
  EXPECT_EQ(rig_.messagesWith("Export success dialog: CSV All 1234").size(), 1U);
}

TEST_F(ExportNoticesTest, FailureShowsTheErrorAndLogsIt) {
  d_->OnFailure("Cloud", "Last 24 hrs", "Export In Progress");
  const auto dialog = onlyDialog();
  EXPECT_EQ(dialog.message, "Failed to export for Cloud\nFrom: Last 24 hrs\n\nExport In Progress");
  EXPECT_EQ(dialog.opts, Opts::PressOk);
  EXPECT_EQ(
      rig_.messagesWith("level=error msg=Export fail dialog: Cloud Last 24 hrs Export In Progress")
          .size(),
      1U);
}

}  // namespace
}  // namespace display
