// What may be found in place of a configuration or settings file: a FIFO nobody writes, a
// link to a device that never ends, a folder, a file far past any limit, and a link to a
// good file. And a guard that turns a step hanging on one of them into a test failure
// instead of a test that never ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// What stands at a file's name.
enum class StandIn {
  Fifo,           // a FIFO nobody writes: an open for reading waits for a writer
  LinkToDevZero,  // a link to /dev/zero: a read never ends
  Folder,         // a folder
  SparseFile,     // a regular file of kSparseFileSize bytes that takes no room
  LinkToFile,     // a link to a regular file: read as that file
};

struct StandInCase {
  const char* name;
  StandIn kind;
};

inline constexpr StandInCase kStandIns[] = {
    {"FIFO nobody writes", StandIn::Fifo},
    {"link to /dev/zero", StandIn::LinkToDevZero},
    {"folder", StandIn::Folder},
    {"100 MB sparse file", StandIn::SparseFile},
    {"link to a regular file", StandIn::LinkToFile},
};

inline constexpr std::uintmax_t kSparseFileSize = 100'000'000;

// Makes the stand-in at path, where nothing is yet; a link to a file leads to target. A
// failure to make it is recorded as a test failure.
void PlantStandIn(StandIn kind, const std::string& path, const std::string& target = "");

// Runs step on a thread of its own and waits for it to return. This is no measure of speed:
// a step that reads or writes a stand-in returns at once or waits without end (for a
// FIFO's writer or reader). A step still running after a generous while is recorded as a
// failure and then let go by opening the FIFO at fifoPath for writing (a waiting reader) or
// for reading, and reading it until the step returns (a waiting writer), so that the test
// ends all the same.
void ExpectReturns(const std::function<void()>& step, const std::string& fifoPath);

}  // namespace testsupport
