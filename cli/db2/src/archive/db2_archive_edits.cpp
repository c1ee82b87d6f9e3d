// A stream's delete of rows of a table archived in place: each open version is closed at
// the stream's archive time, or, when the stream has none, at the DBMS's current UTC time
// (never a time left over from an earlier edit). A version that cannot be closed because
// one closed at that very time exists already (-803) is deleted instead.
#include <cstring>
#include <span>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "archive/db2_archive_edits.h"

#include "archive/db2_archive_clock.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_delete_docs.h"
#include "vyr/cli/stream/archive_time.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {
namespace archived_edits {

using Text = std::u16string;

constexpr char16_t kOpenEnd[] = u"TIMESTAMP '9999-12-31 23:59:59.000000'";
constexpr int32_t kDuplicateKey = -803;

}  // namespace archived_edits
}  // namespace

int db_archive_edit_moment(DB_STREAM* s, SQL_TIMESTAMP_STRUCT* out) {
  DB_INSTANCE* inst = s->common.instance;
  return vyr::cli::db_archive_edit_moment(
      s, inst->user_transaction ? &inst->user_transaction_moment : nullptr,
      [inst](SQL_TIMESTAMP_STRUCT* at) {
        vyr::common::CursorTime utc, local;
        if (int rc = db_archive_current_timestamps(inst, &utc, &local)) return rc;
        at->year = SQLSMALLINT(utc.tm_year + 1900), at->month = SQLUSMALLINT(utc.tm_mon + 1);
        at->day = SQLUSMALLINT(utc.tm_mday), at->hour = SQLUSMALLINT(utc.tm_hour);
        at->minute = SQLUSMALLINT(utc.tm_min), at->second = SQLUSMALLINT(utc.tm_sec);
        at->fraction = SQLUINTEGER(utc.msec) * 1000000u;
        return 0;
      },
      out);
}

namespace {
namespace archived_edits {

// One statement with the close time (when given) and the row id (when given) bound:
// 0, -1002 when it touched no row, or its failure with the DBMS's native code.
int run(DB_STREAM* s, const Text& sql, const SQL_TIMESTAMP_STRUCT* time, const int64_t* row_id, int32_t* native) {
  DB_INSTANCE* inst = s->common.instance;
  *native = 0;
  vyr::common::CursorParam params[2];
  int16_t n = 0;
  if (time) params[n++] = {DB_CT_DATE, 16};
  if (row_id) params[n++] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, std::span(params, size_t(n)));
  int16_t marker = 1;
  if (rc == 0 && time) rc = st.setDate(marker++, 0, time);
  if (rc == 0 && row_id) rc = st.setInt64(marker++, 0, *row_id);
  int32_t rows = 0;
  if (rc == 0) rc = st.executeCount(&rows);
  if (rc == 0 && rows <= 0) rc = QO_NO_ROWS_DELETED;
  if (rc == QO_NO_MORE_ROWS || rc == 100) rc = QO_NO_ROWS_DELETED;
  if (rc != 0 && rc != QO_NO_ROWS_DELETED) {
    *native = st.lastError().native;
    db_instance_set_cursor_xerr(inst, st.lastError());
    s->common.xerr = inst->common.xerr;
  }
  st.close();
  return rc;
}

}  // namespace archived_edits
}  // namespace

int S_archive_delete_open(DB_STREAM* s, const DB_REGINFO& reg, const std::u16string& target,
                          const std::u16string& condition, const int64_t* row_id) {
  using namespace archived_edits;
  if (!s) return QO_INVALID_POINTER;
  (void)reg;
  SQL_TIMESTAMP_STRUCT time{};
  if (int rc = db_archive_edit_moment(s, &time)) return rc;
  const Text where = row_id ? condition + u" = ?" : condition;
  int32_t native = 0;
  int rc = run(s, u"UPDATE " + target + u" SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = " + kOpenEnd + u" AND " + where,
               &time, row_id, &native);
  if (native != kDuplicateKey) return rc;
  // A version closed at this time exists already: the open one goes.
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_INFO,
                   "S_archive_delete_open: a version closed at the archive time exists; the open one is deleted\n");
  vyr_xerr_clear(&s->common.xerr);
  return run(s, u"DELETE FROM " + target + u" WHERE " + where + u" AND KWX_TO_DATE = " + kOpenEnd, nullptr, row_id,
             &native);
}

}  // namespace vyr::db2
