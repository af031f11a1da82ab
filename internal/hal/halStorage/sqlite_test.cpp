// The SQLite layer's failures: their messages and the result codes they carry.
#include "internal/hal/halStorage/sqlite.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace halStorage {
namespace {

TEST(ResultCodeTest, FailuresCarryTheirExtendedCodeWhichWrapsItsPrimaryCode) {
  EXPECT_EQ(ResultCodeError(SQLITE_BUSY), ErrBusy);  // one shared error per code
  EXPECT_EQ(ResultCodeError(SQLITE_IOERR_WRITE), ResultCodeError(SQLITE_IOERR_WRITE));
  const struct {
    int code;
    bool busy;
  } cases[] = {
      {SQLITE_BUSY, true},         {SQLITE_BUSY_SNAPSHOT, true},
      {SQLITE_LOCKED, true},       {SQLITE_LOCKED_SHAREDCACHE, true},
      {SQLITE_IOERR_WRITE, false}, {SQLITE_CONSTRAINT, false},
  };
  for (const auto& c : cases) {
    const helpers::Error err =
        helpers::Wrap(helpers::MakeError("database is locked", {ResultCodeError(c.code)}), "ctx");
    EXPECT_EQ(ResultCode(err), c.code);
    EXPECT_EQ(IsBusy(err), c.busy) << c.code;
    EXPECT_TRUE(helpers::Is(err, ResultCodeError(c.code & 0xff))) << c.code;
  }
  // A failure that did not come from SQLite carries no code, whatever its text.
  EXPECT_EQ(ResultCode(helpers::Error::New("database is locked")), SQLITE_OK);
  EXPECT_FALSE(IsBusy(helpers::Error::New("database is locked")));
  EXPECT_EQ(ResultCode(helpers::Error{}), SQLITE_OK);

  // SQLite's own failure: its message and its code.
  auto conn = Connection::Open("file::memory:", {});
  ASSERT_TRUE(conn.has_value());
  const helpers::Error err = conn->Exec("INSERT INTO missing VALUES (1)");
  EXPECT_EQ(err.Message(), "no such table: missing");
  EXPECT_EQ(ResultCode(err), SQLITE_ERROR);
}

}  // namespace
}  // namespace halStorage
