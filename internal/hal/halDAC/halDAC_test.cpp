/*
 * Checks SetExtAnalogue5VLevel against a temporary file passed as dacFile: the rounded and capped
 * raw value it writes, the refusal of out-of-range values with the file left untouched, and a
 * missing file reported without being created.
 */
#include "internal/hal/halDAC/halDAC.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/testsupport/testsupport.hpp"

namespace halDAC {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory; file_ names the attribute file in it, which exists
// only once put has been called.
class DACTest : public ::testing::Test {
 protected:
  void put(const std::string& content) { std::ofstream(file_, std::ios::binary) << content; }
  std::string content() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testsupport::TempDir tmp_{"halDAC"};
  const fs::path dir_{tmp_.Path()};
  const std::string file_ = (dir_ / "out_voltage0_raw").string();
};

// Each case first writes "previous value\n", so an exact match shows the old content was truncated
// and no line end was added; e.g. 1 mV gives 1 * 4096 / 5000 = 0.8192, which rounds to 1.
TEST_F(DACTest, WritesTheRoundedCappedRawValue) {
  const struct {
    int mV;
    const char* raw;
  } cases[] = {
      {0, "0"},       {1, "1"},  // 0.8192 rounds up
      {2500, "2048"},            // exact half scale
      {4999, "4095"},            // 4095.18
      {5000, "4095"},            // 4096 capped
      {3, "2"},                  // 2.4576 rounds down
  };
  for (const auto& c : cases) {
    put("previous value\n");
    // A false Error means success; streaming c.mV names the failing case.
    EXPECT_FALSE(SetExtAnalogue5VLevel(c.mV, file_)) << c.mV;
    EXPECT_EQ(content(), c.raw) << c.mV;
  }
}

// 5001 and -1 are the first values past each end of the 0 to 5000 range.
TEST_F(DACTest, RefusesValuesOutOfRangeWithoutWriting) {
  for (const int mV : {5001, -1}) {
    put("1234\n");
    const helpers::Error err = SetExtAnalogue5VLevel(mV, file_);
    EXPECT_EQ(err.Message(), "Invalid DAC millivolt value: " + std::to_string(mV));
    EXPECT_EQ(content(), "1234\n");
  }
}

// The file is never put, so the open fails, and the message shows the two layers: "error creating"
// and the path wrapped around the open error.
TEST_F(DACTest, AMissingDACFileIsAnErrorAndIsNotCreated) {
  const helpers::Error err = SetExtAnalogue5VLevel(1000, file_);
  EXPECT_EQ(err.Message(),
            "error creating \"" + file_ + "\": open " + file_ + ": no such file or directory");
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace halDAC
