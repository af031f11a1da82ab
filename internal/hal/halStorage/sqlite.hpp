// A thin RAII layer over the SQLite C interface: a connection with its cache of prepared
// statements, statements and the values bound to them. Failures carry SQLite's own message
// ("database is locked", "no such table: activity", "file is not a database") and its result
// code, which callers recognise by identity (ResultCodeError, IsBusy), never by the text.
//
// Not synchronised: the owner serialises every use of a connection and its statements.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "vorrel/helpers/errors.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace halStorage {

// --- Result codes --------------------------------------------------------------------------

// The shared error of one SQLite result code, created at first use and the same handle ever
// after. An extended code's error wraps its primary code's, so Is(err, ResultCodeError(5))
// holds for SQLITE_BUSY and for each of its extended codes. Every failure reported by SQLite
// through this layer wraps the error of its extended code (its text stays SQLite's message).
// Thread-safe.
helpers::Error ResultCodeError(int code);
// The extended result code of the first SQLite failure in err's chain; 0 (SQLITE_OK) when it
// holds none (no error, or a failure that did not come from SQLite).
int ResultCode(const helpers::Error& err);

// SQLITE_BUSY: another connection or process holds a lock on the database file.
extern const helpers::Error ErrBusy;
// SQLITE_LOCKED: a conflict inside this process (a table in use by another statement).
extern const helpers::Error ErrLocked;
// True when err is, or wraps, ErrBusy or ErrLocked (any extended code): the same statement may
// succeed when run again.
bool IsBusy(const helpers::Error& err);

// One value bound to a statement parameter: NULL, a boolean (stored as 0/1), an integer, a
// 32- or 64-bit float (both stored as REAL) or a text.
class Value {
 public:
  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(std::int64_t i) : v_(i) {}
  Value(float f) : v_(f) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}

  // The value's default text, for log lines.
  std::string String() const;

  const auto& Variant() const { return v_; }
  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, float, double, std::string> v_;
};

// The storage class of a result column.
enum class ColumnType : int { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

// A prepared statement. Finalised when destroyed.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Clears earlier bindings and binds the values to parameters 1..n.
  helpers::Error BindAll(std::span<const Value> values);
  // Runs to the next row: true with a row to read, false when the statement is done.
  helpers::Result<bool> Step();
  // Runs to the end, discarding rows.
  helpers::Error Run();
  // Makes the statement ready to run again (bindings are kept until the next BindAll).
  void Reset();

  int ColumnCount() const;
  ColumnType Type(int col) const;
  std::int64_t Int64(int col) const;
  double Double(int col) const;
  // The column as text (valid until the next step or reset); empty for NULL.
  std::string_view Text(int col) const;

  std::string_view Sql() const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  helpers::Error failure(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Resets a statement when it goes out of scope, whatever the way out.
class StatementReset {
 public:
  explicit StatementReset(Statement& s) : s_(s) {}
  ~StatementReset() { s_.Reset(); }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  Statement& s_;
};

// One database connection. Closed when destroyed.
class Connection {
 public:
  struct Options {
    bool readOnly = false;  // open without write access and without creating the file
    int busyTimeoutMs = 0;  // how long a locked database is waited for before ErrBusy
  };

  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the database named by a "file:" URI. Errors are SQLite's ("unable to open
  // database file"). The file is not read until the first statement.
  static helpers::Result<Connection> Open(const std::string& uri, Options options);

  bool IsOpen() const { return db_ != nullptr; }

  // A new statement for one SQL statement.
  helpers::Result<Statement> Prepare(std::string_view sql);
  // The connection's own prepared statement for this text, prepared at first use and kept
  // until Close. The caller resets it after use (StatementReset).
  helpers::Result<Statement*> Cached(const std::string& sql);
  // Prepares and runs a statement without parameters to its end.
  helpers::Error Exec(std::string_view sql);

  // True inside an explicit transaction.
  bool InTransaction() const;
  // True when the name the database was opened by no longer leads to the file the connection
  // has open (renamed, removed or replaced), as SQLite itself sees it.
  helpers::Result<bool> FileMoved() const;
  // The number of statements in the cache.
  std::size_t CachedCount() const { return cache_.size(); }

  // Finalises the cached statements and closes the connection. Closing a closed one does
  // nothing.
  helpers::Error Close();

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_ = nullptr;
  std::map<std::string, Statement, std::less<>> cache_;
};

// The "file:" URI of a path: "file:" followed by the path with '%', '?' and '#'
// percent-encoded (and an empty authority before a path starting with "//"), so that every
// file name means itself.
std::string FileURI(std::string_view path);

}  // namespace halStorage
