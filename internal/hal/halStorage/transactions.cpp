// The write transactions: every write runs as a transaction of one or more statements on the
// write connection, under the store's mutex.
#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/hal/halStorage/finally.hpp"
#include "internal/hal/halStorage/halStorage.hpp"

namespace halStorage {

namespace {

constexpr std::string_view kTxStart = "****************TX START****************";
constexpr std::string_view kTxEnd = "****************TX END****************";

}  // namespace

// --- Write transactions --------------------------------------------------------------------

helpers::Error Storage::execute(std::string sql, std::vector<Value> args) {
  if (auto err = DatabaseOk(true)) {
    return err;
  }
  logger_.Trace("execSQL:", sql, args);
  std::vector<query> queries;
  queries.push_back(query{std::move(sql), std::move(args)});
  return runMultipleQueryTransaction(queries);
}

helpers::Error Storage::runMultipleQueryTransaction(std::vector<query>& queries) {
  if (auto err = DatabaseOk(true)) {
    return err;
  }
  logger_.Trace("Locking DB");
  std::lock_guard lock(mutex_);
  Finally unlocked([this] { logger_.Trace("Unlocking DB"); });
  return runTransactionLocked(queries);
}

helpers::Error Storage::runQuery(const query& q) {
  auto stmt = writer_.Cached(q.sql);
  if (!stmt) {
    logger_.Error("preparing statement:", stmt.error());
    return stmt.error();
  }
  StatementReset reset(**stmt);
  helpers::Error err = (*stmt)->BindAll(q.args);
  if (!err) {
    err = (*stmt)->Run();
  }
  if (err) {
    logger_.Error("executing query:", q.sql, "args:", q.args, ":", err);
  }
  return err;
}

helpers::Error Storage::createTablesLocked() {
  for (const TableDef& table : kTables) {
    if (auto err = runQuery(query{std::string(table.create), {}})) {
      return err;
    }
  }
  return {};
}

bool Storage::tablesMissingLocked() {
  static const std::string kCount =
      fmt::format("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ({})",
                  fmt::join(std::vector<std::string_view>(std::size(kTables), "?"), ","));
  auto stmt = writer_.Cached(kCount);
  if (!stmt) {
    return false;
  }
  StatementReset reset(**stmt);
  std::vector<Value> names;
  for (const TableDef& table : kTables) {
    names.emplace_back(table.name);
  }
  if ((*stmt)->BindAll(names)) {
    return false;
  }
  auto row = (*stmt)->Step();
  return row && *row && (*stmt)->Int64(0) < static_cast<std::int64_t>(std::size(kTables));
}

helpers::Error Storage::runTransactionLocked(std::vector<query>& queries) {
  if (!writer_.IsOpen()) {
    return ErrNilDatabase;
  }
  // The file may have gone from its path since the last write: writes go to the file there.
  if (auto err = checkFileLocked()) {
    return err;
  }
  logger_.Trace("DB Stats: " + stats());
  logger_.Trace(kTxStart);
  Finally txEnd([this] { logger_.Trace(kTxEnd); });

  if (writer_.InTransaction()) {
    // Left over from a failed roll-back: nothing of it was committed.
    logger_.Warning("halStorage, rolling back an unfinished transaction");
    (void)runQuery(query{"ROLLBACK", {}});
  }
  if (auto err = runQuery(query{"BEGIN IMMEDIATE", {}})) {
    return helpers::Wrapf(err, "starting transaction");
  }

  // Every run of a query, first or repeated, counts against the budget; a missing table
  // is re-created once per transaction and its query run once more outside the budget.
  std::size_t budget = queries.size();
  std::size_t runs = 0;
  std::size_t done = 0;
  bool recreated = false;
  helpers::Error lastErr;
  while (done < queries.size() && runs < budget) {
    ++runs;
    const query& q = queries[done];
    helpers::Error err = runQuery(q);
    if (!err) {
      ++done;
      continue;
    }
    lastErr = q.context.empty() ? err : helpers::Wrap(err, q.context);
    if (IsBusy(err)) {
      continue;
    }
    // A statement on a table another program dropped fails with SQLITE_ERROR.
    if (!recreated && helpers::Is(err, ResultCodeError(SQLITE_ERROR)) && tablesMissingLocked()) {
      recreated = true;
      logger_.Warning("halStorage, re-creating the missing tables after:", err);
      if (auto createErr = createTablesLocked()) {
        lastErr = createErr;
        break;
      }
      ++budget;
      continue;
    }
    break;
  }

  if (done == queries.size()) {
    if (auto err = runQuery(query{"COMMIT", {}})) {
      if (writer_.InTransaction()) {
        (void)runQuery(query{"ROLLBACK", {}});
      }
      ++rollbacks_;
      return helpers::Wrapf(err, "transaction commit error");
    }
    ++commits_;
    if (logger_.Enabled(dbg::Severity::Trace)) {
      std::vector<std::string> statements;
      statements.reserve(queries.size());
      for (const query& q : queries) {
        statements.push_back(q.sql);
      }
      logger_.Trace("transaction committed:", statements);
    }
    return {};
  }

  ++rollbacks_;
  if (auto err = runQuery(query{"ROLLBACK", {}})) {
    logger_.Error("rolling back transaction:", err);
    return helpers::Wrapf(err, "transaction rollback error");
  }
  return helpers::Wrapf(lastErr, "executing transaction");
}

}  // namespace halStorage
