// Steps of the CLI builds' archiving that read and run the same on each DBMS: the
// history's columns as the server records them, a lineage stretch's marker values, the
// closing of the open versions a stretch changed, the changed rows read back by kind, and
// the DBMS's two moments as the archive time. The texts are the build's.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/cursor.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The history's columns as the server's column hook records them, released on every path.
class HistoryColumnRecords {
 public:
  explicit HistoryColumnRecords(const DB_INSTANCE_HOOKS& hooks) : hooks_(hooks) {}
  ~HistoryColumnRecords();
  HistoryColumnRecords(const HistoryColumnRecords&) = delete;
  HistoryColumnRecords& operator=(const HistoryColumnRecords&) = delete;
  // -1008 without the hook.
  int read(const std::u16string& table);
  const DB_COLUMN_REGINFO* begin() const { return records_; }
  const DB_COLUMN_REGINFO* end() const { return records_ + (records_ ? count_ : 0); }

 private:
  const DB_INSTANCE_HOOKS& hooks_;
  DB_COLUMN_REGINFO* records_ = nullptr;
  int16_t count_ = 0;
};

// A stretch record's markers take its lineage name, end state and start state; none when
// its text carries the numbers.
void db_stretch_values(const DB_LINEAGE_SUBQUERY& record, std::vector<int64_t>* out);

// Runs the closing text (its moment marker first, then the three stretch records'
// values) on the primary connection without a commit; no row touched is success. A
// failure is logged with the text and its diagnostics left in *error.
int db_history_close_versions(DB_INSTANCE* inst, const std::u16string& sql, const SQL_TIMESTAMP_STRUCT& at,
                              const DB_LINEAGE_SUBQUERY stretch[3], vyr::common::CursorError* error);

// " SELECT VYR_ROW_ID, DML_TYPE  FROM <changes>  WHERE DML_TYPE IN ( 1, 2, 3, 4 ) " read
// into the inserted (1), updated (2) and deleted (3 and 4) lists; a failure's
// diagnostics left in *error.
int db_archive_changes_read(DB_INSTANCE* inst, const std::u16string& changes, std::vector<int64_t> lists[3],
                            vyr::common::CursorError* error);

// A difference's moment (days since 1899-12-30, UTC) as a DBMS timestamp in UTC, or in
// local time for a history table, whose dates the archive moves write in local time; its
// milliseconds kept. -66 for a moment that is no date.
int db_archive_moment_timestamp(double ole, bool local, SQL_TIMESTAMP_STRUCT* out);

// A UTC reading of the DBMS clock as a difference's moment (days since 1899-12-30);
// QO_INVALID_PARAM_VALUE for a reading that is no date.
int db_archive_moment_of(const vyr::common::CursorTime& utc, double* moment);

// The DBMS's moments as the archive time: the UTC one as the core library's day number,
// the local one broken down.
std::tm db_cursor_tm(const vyr::common::CursorTime& t);
int db_archive_time_of(const vyr::common::CursorTime& utc, const vyr::common::CursorTime& local, double* moment,
                       struct tm* date);

// The history's keyword as its registration reads it (the set for archives first): *k
// stays null when the history names none; a keyword DBTUNE holds no rows of is none, its
// defaults would stand in for it, so it is QO_DBTUNE_KEYWORD_NOTFOUND.
int db_history_keyword(DB_INSTANCE* inst, const DB_REGINFO& history, DB_DBTUNE_KEYWORD** k);

// A new history table's index on its to-date and the business row id, named for the
// history registration, with the keyword's to-date index storage behind it:
// "CREATE INDEX R<id>_VYR_TODATE ON <history> (<to>, <row id>) <storage>".
std::u16string db_history_to_date_index_sql(int32_t history_id, const std::u16string& history,
                                            const std::u16string& to_column, const std::u16string& rowid_column,
                                            const std::u16string& storage);

// DB_registered_table_archive_table around the build's move: the arguments checked (each
// of the three stretch records with its text), then move(inst, business, time, stretch);
// a bad_alloc out of it is QO_OUT_OF_MEMORY.
template <class Move>
int db_archive_table_export(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                            const DB_LINEAGE_SUBQUERY* stretch, Move&& move) {
  if (!inst || !business || !stretch) return QO_INVALID_POINTER;
  for (int i = 0; i < 3; ++i)
    if (!stretch[i].text) return QO_INVALID_PARAM_VALUE;
  try {
    return move(inst, *business, archive_time, stretch);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
