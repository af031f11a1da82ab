/*
 * Wraps the SQLite C interface in move-only Statement and Connection handles and turns SQLite
 * failures into helpers::Error values that callers can match by identity. Each result code gets
 * one shared error, kept in a process-wide map under a mutex. An extended code's error wraps its
 * primary code's error, and errorOf wraps the code error under SQLite's message, so helpers::Is
 * and ResultCode can find the code through the chain. A Connection owns a cache of statements
 * keyed by SQL text and finalises them in Close before the handle closes.
 */
#include "internal/hal/halStorage/sqlite.hpp"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "vorrel/helpers/text.hpp"

namespace halStorage {

namespace {

// The shared error of every result code met so far, by code.
struct CodeErrors {
  std::mutex m;
  std::map<int, helpers::Error> byCode;  // guarded by m
};

// The function-local static is built on first call, so the namespace-scope initialisers of ErrBusy
// and ErrLocked find the map ready whatever the initialisation order.
CodeErrors& codeErrors() {
  static CodeErrors errors;
  return errors;
}

// The caller holds errors.m, and the recursive call reuses that hold rather than locking the
// non-recursive mutex again. Example: SQLITE_BUSY_SNAPSHOT (517) has primary 517 & 0xff = 5, so
// the error for 5 is made or found first and the error for 517 wraps it. A primary code is its own
// low byte, so the recursion is at most one level deep.
helpers::Error codeErrorLocked(CodeErrors& errors, int code) {
  if (const auto it = errors.byCode.find(code); it != errors.byCode.end()) {
    return it->second;
  }
  std::vector<helpers::Error> causes;
  const int primary = code & 0xff;
  if (primary != code) {
    causes.push_back(codeErrorLocked(errors, primary));
  }
  helpers::Error err = helpers::MakeError(
      fmt::format("{} (sqlite result code {})", sqlite3_errstr(code), code), std::move(causes));
  // Storing the handle means every later call for this code returns the same error, which identity
  // comparisons rely on.
  errors.byCode.emplace(code, err);
  return err;
}

// SQLite's failure of a call on db that returned rc: SQLite's message, wrapping the error of
// the extended result code.
helpers::Error errorOf(sqlite3* db, int rc) {
  int code = rc;
  if (db != nullptr) {
    // The extended code of the same failure (SQLite keeps it whether or not extended codes
    // are switched on for the connection).
    const int extended = sqlite3_extended_errcode(db);
    // The extended code is used only when its low byte agrees with rc. For example, rc 5 with
    // extended 517 yields 517. On a mismatch the connection's last code does not describe rc, so
    // rc is used as it is.
    if ((extended & 0xff) == (rc & 0xff)) {
      code = extended;
    }
  }
  // Without a handle, as after an open that returned none, only the generic text for the code is
  // available.
  return helpers::MakeError(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc),
                            {ResultCodeError(code)});
}

}  // namespace

// --- Result codes --------------------------------------------------------------------------

helpers::Error ResultCodeError(int code) {
  CodeErrors& errors = codeErrors();
  std::lock_guard lock(errors.m);
  return codeErrorLocked(errors, code);
}

// These are the primary-code errors that every extended busy or locked error wraps, so IsBusy also
// matches extended codes.
const helpers::Error ErrBusy = ResultCodeError(SQLITE_BUSY);
const helpers::Error ErrLocked = ResultCodeError(SQLITE_LOCKED);

// It first checks whether err is itself a code error, then searches its causes depth-first. For an
// errorOf(db, 517) failure, the outer message is not in the map, and its first cause matches 517
// before the nested 5 is reached.
int ResultCode(const helpers::Error& err) {
  if (!err) {
    return SQLITE_OK;
  }
  {
    CodeErrors& errors = codeErrors();
    std::lock_guard lock(errors.m);
    for (const auto& [code, codeErr] : errors.byCode) {
      if (codeErr == err) {
        return code;
      }
    }
  }
  // Outer context first: the first code met is the failure's own extended code.
  for (const helpers::Error& cause : err.Causes()) {
    if (const int code = ResultCode(cause); code != SQLITE_OK) {
      return code;
    }
  }
  return SQLITE_OK;
}

bool IsBusy(const helpers::Error& err) {
  return helpers::Is(err, ErrBusy) || helpers::Is(err, ErrLocked);
}

// --- Value ---------------------------------------------------------------------------------

std::string Value::String() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "<nil>";
        } else {
          return helpers::TextOf(v);
        }
      },
      v_);
}

// --- Statement -----------------------------------------------------------------------------

Statement::~Statement() {
  // Finalising a null handle, as left by a move, does nothing.
  sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement already held is finalised before the other's is taken, so neither leaks nor is
    // finalised twice.
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

helpers::Error Statement::failure(int rc) const {
  return errorOf(db_, rc);
}

helpers::Error Statement::BindAll(std::span<const Value> values) {
  // Clearing first resets every parameter to NULL, even when the count check below rejects the
  // values.
  sqlite3_clear_bindings(stmt_);
  // For example, a statement with two parameters given three values fails with "expected 2
  // arguments, got 3" and binds nothing.
  if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(stmt_)) {
    return helpers::Errorf("expected {} arguments, got {}", sqlite3_bind_parameter_count(stmt_),
                           values.size());
  }
  // SQLite numbers parameters from 1.
  int index = 1;
  for (const Value& value : values) {
    const int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return sqlite3_bind_null(stmt_, index);
          } else if constexpr (std::is_same_v<T, bool>) {
            return sqlite3_bind_int(stmt_, index, v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(stmt_, index, v);
          } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt_, index, static_cast<double>(v));
          } else {
            // The text may hold any bytes, NUL included; SQLite keeps its own copy.
            return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          }
        },
        value.Variant());
    if (rc != SQLITE_OK) {
      return failure(rc);
    }
    ++index;
  }
  return {};
}

helpers::Result<bool> Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  // Any result other than ROW or DONE is reported as a failure carrying the connection's message
  // and code.
  return helpers::Fail(failure(rc));
}

helpers::Error Statement::Run() {
  // The statement is not reset here, whether it ends with an error or at DONE.
  for (;;) {
    auto row = Step();
    if (!row) {
      return row.error();
    }
    if (!*row) {
      return {};
    }
  }
}

void Statement::Reset() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
  }
}

int Statement::ColumnCount() const {
  return sqlite3_column_count(stmt_);
}

ColumnType Statement::Type(int col) const {
  // The enum values 1 to 5 are SQLite's SQLITE_INTEGER to SQLITE_NULL, so the cast maps them
  // directly.
  return static_cast<ColumnType>(sqlite3_column_type(stmt_, col));
}

std::int64_t Statement::Int64(int col) const {
  return sqlite3_column_int64(stmt_, col);
}

double Statement::Double(int col) const {
  return sqlite3_column_double(stmt_, col);
}

std::string_view Statement::Text(int col) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (text == nullptr) {
    return {};
  }
  // The byte count is read after the text, so it measures the UTF-8 text just produced. The text
  // may hold NUL bytes, so its length is not found by scanning.
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

std::string_view Statement::Sql() const {
  const char* sql = stmt_ != nullptr ? sqlite3_sql(stmt_) : nullptr;
  return sql != nullptr ? std::string_view(sql) : std::string_view();
}

// --- Connection ----------------------------------------------------------------------------

Connection::~Connection() {
  (void)Close();
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    (void)Close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

helpers::Result<Connection> Connection::Open(const std::string& uri, Options options) {
  sqlite3* db = nullptr;
  // The owner serialises every use, so SQLite's own per-connection mutex is not needed.
  const int flags =
      SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
      (options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  // A failed open can still return a handle holding the message, so errorOf reads it before the
  // handle is closed.
  const int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    helpers::Error err = errorOf(db, rc);
    sqlite3_close(db);
    return helpers::Fail(err);
  }
  sqlite3_extended_result_codes(db, 0);
  // A zero or negative timeout installs no busy handler, so a lock held elsewhere fails at once
  // with SQLITE_BUSY.
  if (options.busyTimeoutMs > 0) {
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
  }
  return Connection(db);
}

helpers::Result<Statement> Connection::Prepare(std::string_view sql) {
  if (db_ == nullptr) {
    return helpers::Fail(helpers::Error::New("sql: database is closed"));
  }
  sqlite3_stmt* stmt = nullptr;
  // The explicit length means the view need not end in a NUL. Only the first statement in the text
  // is compiled, and any text after it is ignored.
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return helpers::Fail(errorOf(db_, rc));
  }
  if (stmt == nullptr) {  // only white space or a comment
    return helpers::Fail(helpers::Error::New("empty statement"));
  }
  return Statement(stmt, db_);
}

helpers::Result<Statement*> Connection::Cached(const std::string& sql) {
  // The key is the exact SQL text. Map nodes do not move on insertion, so the returned pointer
  // stays valid until Close clears the cache.
  if (const auto it = cache_.find(sql); it != cache_.end()) {
    return &it->second;
  }
  auto stmt = Prepare(sql);
  if (!stmt) {
    return helpers::Fail(stmt.error());
  }
  return &cache_.emplace(sql, std::move(*stmt)).first->second;
}

helpers::Error Connection::Exec(std::string_view sql) {
  auto stmt = Prepare(sql);
  if (!stmt) {
    return stmt.error();
  }
  return stmt->Run();
}

bool Connection::InTransaction() const {
  // Autocommit is off only between a BEGIN and its COMMIT or ROLLBACK.
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

helpers::Result<bool> Connection::FileMoved() const {
  if (db_ == nullptr) {
    return helpers::Fail(helpers::Error::New("sql: database is closed"));
  }
  int moved = 0;
  const int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
  if (rc != SQLITE_OK) {
    return helpers::Fail(errorOf(db_, rc));
  }
  return moved != 0;
}

helpers::Error Connection::Close() {
  cache_.clear();  // every statement is finalised before the connection closes
  if (db_ == nullptr) {
    return {};
  }
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    helpers::Error err = errorOf(db_, rc);
    // Statements prepared outside the cache are still alive: let SQLite close the
    // connection when the last one is finalised.
    sqlite3_close_v2(db_);
    // The handle now belongs to SQLite's deferred close, so this object forgets it even though an
    // error is returned.
    db_ = nullptr;
    return err;
  }
  db_ = nullptr;
  return {};
}

std::string FileURI(std::string_view path) {
  // A path starting with "//" would read as an authority: give it an empty one.
  std::string uri = path.starts_with("//") ? "file://" : "file:";
  uri.reserve(uri.size() + path.size());
  for (const char c : path) {
    switch (c) {
      case '%':
        uri += "%25";
        break;
      case '?':
        uri += "%3f";
        break;
      case '#':
        uri += "%23";
        break;
      default:
        uri.push_back(c);
    }
  }
  return uri;
}

}  // namespace halStorage
