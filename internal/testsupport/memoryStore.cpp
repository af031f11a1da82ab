/*
 * An in-memory settings store under one mutex, with switches that make every read or write fail
 * with fixed errors.
 */
#include "internal/testsupport/memoryStore.hpp"

namespace testsupport {

// Shared error values, so tests can compare a returned error against them.
const helpers::Error MemoryStore::ErrReadFailed =
    helpers::Error::New("settings store: read failed");
const helpers::Error MemoryStore::ErrWriteFailed =
    helpers::Error::New("settings store: write failed");

helpers::Result<std::string> MemoryStore::SettingsValue(const std::string& key) {
  std::lock_guard lock(m_);
  // When reads are set to fail, even existing keys fail.
  if (failReads_) {
    return helpers::Fail(ErrReadFailed);
  }
  const auto it = values_.find(key);
  if (it == values_.end()) {
    return helpers::Fail(helpers::Errorf("no such setting: {}", key));
  }
  return it->second;
}

helpers::Error MemoryStore::SetSettingsValue(const std::string& key, const std::string& value) {
  std::lock_guard lock(m_);
  // When writes are set to fail, the stored values are left unchanged.
  if (failWrites_) {
    return ErrWriteFailed;
  }
  values_[key] = value;
  return {};
}

void MemoryStore::SetFailReads(bool fail) {
  std::lock_guard lock(m_);
  failReads_ = fail;
}

void MemoryStore::SetFailWrites(bool fail) {
  std::lock_guard lock(m_);
  failWrites_ = fail;
}

// Returns a copy, so later writes do not change what the caller holds.
std::map<std::string, std::string> MemoryStore::Values() const {
  std::lock_guard lock(m_);
  return values_;
}

void MemoryStore::Erase(const std::string& key) {
  std::lock_guard lock(m_);
  values_.erase(key);
}

}  // namespace testsupport
