// An in-memory settings store for tests: the stand-in for the database's settings table under
// the configuration. Safe to use from several threads.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "vorrel/helpers/errors.hpp"

namespace testsupport {

class MemoryStore final : public tpconfig::HalStorageForConfiger {
 public:
  MemoryStore() = default;
  explicit MemoryStore(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  // The stored text; fails with "no such setting: <key>" for an absent key, and with the
  // injected failure while reads are set to fail.
  helpers::Result<std::string> SettingsValue(const std::string& key) override;
  // Stores the text; fails without storing while writes are set to fail.
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value) override;
  helpers::Error DatabaseOk() override { return {}; }
  void PurgeOldActivityLogs() override {}

  // Test hooks: while set, every read or write fails with ErrReadFailed / ErrWriteFailed.
  void SetFailReads(bool fail);
  void SetFailWrites(bool fail);
  // A copy of everything stored.
  std::map<std::string, std::string> Values() const;
  // Removes one key (no error when absent).
  void Erase(const std::string& key);

  static const helpers::Error ErrReadFailed;   // "settings store: read failed"
  static const helpers::Error ErrWriteFailed;  // "settings store: write failed"

 private:
  mutable std::mutex m_;  // guards everything below
  std::map<std::string, std::string> values_;
  bool failReads_ = false;
  bool failWrites_ = false;
};

}  // namespace testsupport
