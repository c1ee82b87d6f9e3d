/*
 * Small steps that archiving and versioned tables are built from: ending open versions with a
 * searched update, sorting changed row ids into three lists, converting moments, finding a history
 * table's configuration keyword and composing its index text. They keep no state between calls
 * apart from HistoryColumnRecords, which owns the definitions it reads. Result codes are 0 for
 * success, and the two functions that run statements also copy the cursor's last error out for the
 * caller.
 */
#include "vyr/cli/archive/history_steps.h"

#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {
// A searched change that touched no row (the driver's no-data).
constexpr int kNoRowTouched = 100;
}  // namespace

// read leaves ownership here, so the records go back through the hook made for them; an object
// that read nothing releases nothing.
HistoryColumnRecords::~HistoryColumnRecords() {
  if (records_ && hooks_.column_defs_release) hooks_.column_defs_release(count_, records_);
}

int HistoryColumnRecords::read(const std::u16string& table) {
  if (!hooks_.column_defs_hook) return QO_OPERATION_NOT_AVAILABLE;
  return hooks_.column_defs_hook(hooks_.server_context, table.c_str(), &records_, &count_);
}

// The order name, high, low must match the markers in the subquery's text; a stretch without bind
// adds no values.
void db_stretch_values(const DB_LINEAGE_SUBQUERY& q, std::vector<int64_t>* out) {
  if (q.bind) out->insert(out->end(), {q.lineage_name, q.high_id, q.low_id});
}

// Marker 1 of sql is the end date and the stretch ids follow: two bound stretches give 6 ids, in
// markers 2 to 7. Having no version to close counts as success.
int db_history_close_versions(DB_INSTANCE* inst, const std::u16string& sql, const SQL_TIMESTAMP_STRUCT& at,
                              const DB_LINEAGE_SUBQUERY stretch[3], vyr::common::CursorError* error) {
  std::vector<int64_t> values;
  for (int i = 0; i < 3; ++i) db_stretch_values(stretch[i], &values);
  std::vector<int32_t> pairs = {DB_CT_DATE, 16};
  for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                               vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setDate(1, 0, &at);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 2), 0, values[i]);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS || rc == kNoRowTouched) rc = 0;
  // The error is copied out while the cursor is still open.
  if (rc != 0) {
    *error = c.lastError();
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR,
                     "DB_registered_table_archive_table Execute error (%d).\n", rc);
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "SQL: %U\n", sql.c_str());
  }
  c.close();
  return rc;
}

int db_archive_changes_read(DB_INSTANCE* inst, const std::u16string& changes, std::vector<int64_t> lists[3],
                            vyr::common::CursorError* error) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr,
                      u" SELECT VYR_ROW_ID, DML_TYPE  FROM " + changes + u"  WHERE DML_TYPE IN ( 1, 2, 3, 4 ) ");
  if (rc == 0) rc = st.execute();
  while (rc == 0) {
    int64_t id = 0;
    int32_t kind = 0;
    int null = 0;
    rc = st.getInt64(1, &null, &id);
    if (rc == 0) rc = st.getInt(2, &null, &kind);
    if (rc != 0) break;
    // Kind 1 goes to the first list, 2 to the second, 3 and 4 to the third. The lists are added
    // to, not emptied first.
    lists[kind == 1 ? 0 : kind == 2 ? 1 : 2].push_back(id);
    rc = st.fetch();
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) *error = st.lastError();
  st.close();
  return rc;
}

int db_archive_moment_timestamp(double ole, bool local, SQL_TIMESTAMP_STRUCT* out) {
  std::tm t{};
  int32_t ms = 0;
  if (MUB_TmFromOleDate(ole, &t, &ms) != 0) return QO_INVALID_PARAM_VALUE;
  if (local) {
    // The fields are read as UTC whatever the process zone and then shifted to local time; ms is
    // carried apart, as std::tm has no field for it.
    const std::time_t seconds = timegm(&t);
    std::tm l{};
    if (!localtime_r(&seconds, &l)) return QO_INVALID_PARAM_VALUE;
    t = l;
  }
  *out = SQL_TIMESTAMP_STRUCT{};
  out->year = SQLSMALLINT(t.tm_year + 1900), out->month = SQLUSMALLINT(t.tm_mon + 1), out->day = SQLUSMALLINT(t.tm_mday);
  out->hour = SQLUSMALLINT(t.tm_hour), out->minute = SQLUSMALLINT(t.tm_min), out->second = SQLUSMALLINT(t.tm_sec);
  // The fraction counts nanoseconds: 250 ms become 250,000,000.
  out->fraction = SQLUINTEGER(ms) * 1000000u;
  return 0;
}

std::tm db_cursor_tm(const vyr::common::CursorTime& t) {
  std::tm tm{};
  tm.tm_sec = t.tm_sec, tm.tm_min = t.tm_min, tm.tm_hour = t.tm_hour;
  tm.tm_mday = t.tm_mday, tm.tm_mon = t.tm_mon, tm.tm_year = t.tm_year;
  return tm;
}

int db_archive_moment_of(const vyr::common::CursorTime& utc, double* moment) {
  std::tm t = db_cursor_tm(utc);
  return MUB_OleDateFromTm(&t, utc.msec, moment) != 0 ? int(QO_INVALID_PARAM_VALUE) : 0;
}

// moment is computed from the UTC fields, while *date gets the local ones with the year still
// counted from 1900.
int db_archive_time_of(const vyr::common::CursorTime& utc, const vyr::common::CursorTime& local, double* moment,
                       struct tm* date) {
  std::tm day = db_cursor_tm(utc);
  day.tm_year += 1900;  // the day-number conversions take the full year
  if (MUB_vyr_date_to_julian_day(&day, utc.msec, moment) != 0) return QO_INVALID_PARAM_VALUE;
  *date = db_cursor_tm(local);
  return 0;
}

int db_history_keyword(DB_INSTANCE* inst, const DB_REGINFO& history, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  // No keyword is success with *k null, so callers must test *k as well as the result.
  if (!history.config_keyword[0]) return 0;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, history.object_flags | DB_REG_HISTORY, history.config_keyword, k))
    return rc;
  if (!*k || !vyr::common::db_dbtune_keyword_found(*k, history.config_keyword)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  return 0;
}

std::u16string db_history_to_date_index_sql(int32_t history_id, const std::u16string& history,
                                            const std::u16string& to_column, const std::u16string& rowid_column,
                                            const std::u16string& storage) {
  std::u16string id;
  for (char c : std::to_string(history_id)) id += char16_t(c);
  // History id 42 gives the index name R42_VYR_TODATE.
  return u"CREATE INDEX R" + id + u"_VYR_TODATE ON " + history + u" (" + to_column + u", " + rowid_column + u") " +
         storage;
}

}  // namespace vyr::cli
