// What the export tests share: a folder of their own, a logger that keeps its lines, row
// helpers and a way to run an export in a child process whose files may not grow.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace dataControl::testing {

namespace fs = std::filesystem;

inline helpers::Time At(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
  return helpers::Time{
      std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{mo} / std::chrono::day{d}} +
      std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s}};
}

inline tphalStorage::DBSensorLogRecord Row(helpers::Time t, std::string name, float value,
                                           std::string status = "", int location = 1,
                                           int offset = 0) {
  tphalStorage::DBSensorLogRecord r;
  r.Utctime = t;
  r.SensorName = std::move(name);
  r.SensorValue = value;
  r.SensorStatus = std::move(status);
  r.LocationID = location;
  r.TimezoneOffset = offset;
  return r;
}

// n rows of one channel, a minute apart from 2024-01-01 00:00.
inline std::vector<tphalStorage::DBSensorLogRecord> MinuteRows(int n) {
  std::vector<tphalStorage::DBSensorLogRecord> rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back(Row(At(2024, 1, 1, 0, 0) + std::chrono::minutes{i}, "NO2", 1));
  }
  return rows;
}

// A source over rows held by the caller.
inline exportRowSource Rows(const std::vector<tphalStorage::DBSensorLogRecord>& rows) {
  return [&rows](const exportRowVisitor& visit) -> helpers::Error {
    for (const auto& r : rows) {
      if (!visit(r)) {
        break;
      }
    }
    return {};
  };
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.SetLevel(logging::LogLevel::DEBUG);
    savedZone_ = helpers::LocalZone();
    // The file name shows the local time: a zone of the test's own.
    helpers::SetLocalZone(helpers::Zone::Fixed("NZST", std::chrono::hours{12}));
  }
  void TearDown() override { helpers::SetLocalZone(savedZone_); }

  exportFileContext context() {
    exportFileContext ctx;
    ctx.stop = stop_.get_token();
    ctx.logger = &log_;
    ctx.folder = root_.string();
    ctx.serial = "ABC123";
    ctx.now = At(2024, 5, 1, 10, 15, 42);  // 22:15 in the test's zone
    return ctx;
  }

  // A source over rows held by the caller that stops the export (stop_) as it hands out
  // row number `at`, counting from 1; `handed` counts the rows handed out.
  exportRowSource stoppingAt(const std::vector<tphalStorage::DBSensorLogRecord>& rows, int at,
                             int& handed) {
    return [this, &rows, at, &handed](const exportRowVisitor& visit) -> helpers::Error {
      for (const auto& r : rows) {
        if (++handed == at) {
          stop_.request_stop();
        }
        if (!visit(r)) {
          return {};
        }
      }
      return {};
    };
  }

  std::string read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The names in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the export in a child process whose files cannot grow beyond `limit` bytes (the
  // signal of an oversized write ignored, so the write fails with "file too large") and
  // gives the text of the export's error ("" for none).
  std::string exportWithFileSizeLimit(
      const std::function<exportFileResult(const exportFileContext&)>& run, rlim_t limit) {
    return testsupport::RunInChild([&] {
      testsupport::LimitFileSize(limit);
      const exportFileResult res = run(context());
      return res.err ? res.err.Message() : std::string();
    });
  }

  testsupport::TempDir tmp_{"exportTest"};
  const fs::path root_{tmp_.Path()};
  std::stop_source stop_;
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
  helpers::Zone savedZone_;
};

}  // namespace dataControl::testing
