/*
 * Tests HalSystem::SystemConfigReset on a temporary tree that holds an overlay "upper" directory
 * under overlay-etc and an "outside" directory that the overlay's links point into. Each test
 * builds the tree first, then calls reset on a HalSystem made from upper_. It then checks the
 * reset flag, the error, what is left on disk and that nothing outside the overlay changed. root_
 * and upper_ are derived from dir_, so they must stay declared after it, because members are
 * initialised in declaration order.
 */
#include "internal/hal/halSystem/halSystem.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/testsupport/testsupport.hpp"

namespace halSystem {
namespace {

namespace fs = std::filesystem;

class HalSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The outside tree is a link target only; its file "keep" lets expectOutsideIntact detect a
    // removal that followed a link instead of deleting the link itself.
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "keep") << "keep";
  }
  // A populated overlay: a file, a nested directory and links to the outside tree.
  void makeOverlay() {
    fs::create_directories(upper_ / "network" / "conf.d");
    std::ofstream(upper_ / "hostname") << "kestle\n";
    std::ofstream(upper_ / "network" / "conf.d" / "wlan0") << "ssid=x\n";
    // Both links lead out of the overlay, so a recursive removal that followed them would empty
    // root_/outside.
    fs::create_directory_symlink(root_ / "outside", upper_ / "network" / "linkToDir");
    fs::create_symlink(root_ / "outside" / "keep", upper_ / "linkToFile");
  }
  void expectOutsideIntact() {
    EXPECT_TRUE(fs::is_directory(root_ / "outside"));
    std::ifstream in(root_ / "outside" / "keep");
    // Reads the whole file through istreambuf_iterator, so extra or missing content also fails the
    // comparison.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  }
  // The folder is removed even where a test left the overlay's parent read-only.
  testsupport::TempDir dir_{"halSystem"};
  // Built from dir_, which must already exist; this is why dir_ is declared first.
  const fs::path root_{dir_.Path()};
  const fs::path upper_ = root_ / "overlay-etc" / "upper";
};

TEST_F(HalSystemTest, WithoutTheOverlayNothingHappens) {
  const HalSystem sys(upper_.string());
  const auto r = sys.SystemConfigReset();
  EXPECT_FALSE(r.reset);
  EXPECT_FALSE(r.err);

  // A plain file of that name is not the overlay directory either.
  fs::create_directories(upper_.parent_path());
  // A regular file at the overlay path must be left in place, and reset must report false for it.
  std::ofstream(upper_) << "x";
  EXPECT_FALSE(sys.SystemConfigReset().reset);
  EXPECT_TRUE(fs::exists(upper_));
}

TEST_F(HalSystemTest, RemovesTheOverlayOnceWithoutFollowingLinks) {
  makeOverlay();
  const HalSystem sys(upper_.string());
  const auto first = sys.SystemConfigReset();
  EXPECT_TRUE(first.reset);
  EXPECT_FALSE(first.err);
  // symlink_status is used so that a leftover dangling link at upper_ would still count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(upper_)));
  EXPECT_TRUE(fs::is_directory(upper_.parent_path()));
  expectOutsideIntact();

  // With the overlay gone a second reset finds nothing, so it reports neither a reset nor an
  // error.
  const auto second = sys.SystemConfigReset();
  EXPECT_FALSE(second.reset);
  EXPECT_FALSE(second.err);
}

TEST_F(HalSystemTest, AnOverlayThatIsALinkLosesOnlyTheLink) {
  fs::create_directories(upper_.parent_path());
  // Here upper_ is itself a directory link to the outside tree, not a directory.
  fs::create_directory_symlink(root_ / "outside", upper_);
  const auto r = HalSystem(upper_.string()).SystemConfigReset();
  EXPECT_TRUE(r.reset);
  EXPECT_FALSE(r.err);
  EXPECT_FALSE(fs::exists(fs::symlink_status(upper_)));
  expectOutsideIntact();
}

TEST_F(HalSystemTest, AFailedRemovalIsReported) {
  // The administrator can unlink entries despite the mode, so the failure could not happen.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop the administrator";
  }
  makeOverlay();
  // The parent becomes r-x, so the kernel refuses to unlink upper_ from it.
  fs::permissions(upper_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const auto r = HalSystem(upper_.string()).SystemConfigReset();
  EXPECT_FALSE(r.reset);
  // The error text is "remove <path>: " followed by the lower-case system message.
  EXPECT_EQ(r.err.Message(), "remove " + upper_.string() + ": permission denied");
}

}  // namespace
}  // namespace halSystem
