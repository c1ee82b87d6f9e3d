// The connection's classification of the last difference query and the texts that read
// the versions of its rows. Ids reach the text as integers the engine writes itself and
// moments are bound, so nothing of the client's reaches the WITH text.
#include "vyr/common/archive_differences.h"
#include "stream/mss_archive_diff.h"

#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "vyr/backend_api.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

// Keeps the ids of rows changed between two moments in three lists on the connection and builds
// the SQL that reads back their stored versions. The text has two forms, ids written into IN lists
// or a join with a difference table that the DBMS fills; both carry the same eight markers in the
// same order, so one binding routine serves either. For the table form
// db_archive_differences_fill_table must run before the fetch text is built, because it sets the
// table name and the table_form flag that the text reads.
constexpr auto in_list = &vyr::common::archive_difference_id_list;

using U = std::u16string;

// The drop needs both a recorded table name and a live primary connection. Its result is ignored,
// so the lists are freed and both instance pointers cleared even when the DBMS refuses.
void free_differences(DB_INSTANCE* inst) {
  MSS_ARCHIVE_DIFFERENCES* d = inst->archive_differences;
  if (!d) return;
  if (!d->difference_table.empty() && inst->primary) {
    vyr::odbc::CliCursor c;
    c.executeOnConnection(inst, inst->primary, u"DROP TABLE " + d->difference_table);
    c.close();
  }
  delete d;
  inst->archive_differences = nullptr;
  inst->archive_differences_free = nullptr;
}


}  // namespace

MSS_ARCHIVE_DIFFERENCES* db_archive_differences_lists_init(DB_INSTANCE* inst) {
  // Existing lists come back with their contents untouched; nothing is cleared here.
  if (inst->archive_differences) return inst->archive_differences;
  auto* d = new (std::nothrow) MSS_ARCHIVE_DIFFERENCES;
  if (!d) return nullptr;
  try {
    for (auto& l : d->lists) l.reserve(kArchiveDiffListStep);
  } catch (const std::bad_alloc&) {
    delete d;
    return nullptr;
  }
  // The instance is changed only after all three reservations succeed, so running out of memory
  // leaves it as it was.
  inst->archive_differences = d;
  inst->archive_differences_free = &free_differences;
  return d;
}

void db_archive_differences_lists_free(DB_INSTANCE* inst) { free_differences(inst); }

int db_archive_differences_add(MSS_ARCHIVE_DIFFERENCES* d, MssArchiveDiffKind kind, int64_t id) {
  std::vector<int64_t>& l = d->lists[kind];
  try {
    // Growth is by a fixed step instead of the vector's own policy: a list full at 1,000 entries
    // reserves room for 2,000, then 3,000.
    if (l.size() == l.capacity()) l.reserve(l.capacity() + kArchiveDiffListStep);
    l.push_back(id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

bool db_archive_differences_use_table(const MSS_ARCHIVE_DIFFERENCES& d) {
  // The limit applies to each list alone. Three lists of exactly 1,000 ids still use IN lists,
  // while a single list of 1,001 switches to the table.
  for (const auto& l : d.lists)
    if (l.size() > kArchiveDiffInListMax) return true;
  return std::getenv("VYRARCHIVEDIFFWITHTEMP") != nullptr;
}

U db_archive_differences_with_text(const MSS_ARCHIVE_DIFFERENCES& d, bool table_form) {
  const U& T = d.table;
  const U& R = d.rowid_column;
  const U from = u"a." + d.from_column, to = u"a." + d.to_column;
  const U head = u"SELECT a." + d.version_column + u" as ARCHIVE_ROWID_,";
  const char16_t* kinds[] = {u"1", u"2", u"3"};
  U s = u"WITH DifferenceQ AS (";
  // k picks the list and also the literal written as t1, so list 0 yields 1. The first two
  // branches end in UNION ALL and the third closes the parenthesis of the WITH text.
  for (int k = 0; k < 3; ++k) {
    if (!table_form) {
      s += head + kinds[k] + u" t1 FROM " + T + u" a WHERE a." + R + u" IN (" + in_list(d.lists[k]) + u")";
      // The start is inclusive and the end exclusive: a version dated 10:00 to 12:00 is current at
      // 10:00 but not at 12:00, when its successor takes over. That way two adjoining versions
      // never both match one moment.
      if (k < 2)
        s += u" AND " + from + u" <= ? AND  " + to + u" > ? UNION ALL ";
      else
        s += u" AND ((" + from + u" <= ? AND  " + to + u" > ?) OR (" + from + u" >= ? AND " + to + u" <= ?)))  ";
      continue;
    }
    s += head + kinds[k] + u" t1 FROM " + T + u" a INNER JOIN " + d.difference_table + u" t ON a." + R +
         u" = t.OBJECTID AND t.DML_TYPE = " + kinds[k] + u" WHERE ";
    if (k < 2)
      s += from + u"<= ?  AND " + to + u" > ? UNION ALL ";
    else
      s += u"((" + from + u"<= ?  AND " + to + u" > ? ) OR (" + from + u" >= ? AND " + to + u"<= ?))) ";
  }
  return s;
}

U db_archive_differences_fetch_sql(const MSS_ARCHIVE_DIFFERENCES& d, const U& select_from, const U& where_text,
                                   const U& reference) {
  // where_text must bring its own WHERE keyword, since the join condition is added to it with AND.
  // The WITH text leads the statement, so its eight markers come before those of where_text.
  return db_archive_differences_with_text(d, d.table_form) + select_from + u", DifferenceQ i " +
         (where_text.empty() ? U(u" WHERE ") : where_text + u" AND ") + reference + u"." + d.version_column +
         u" = i.ARCHIVE_ROWID_ ORDER BY i.t1";
}

int db_timestamp_from_ole(double ole, SQL_TIMESTAMP_STRUCT* out) {
  struct tm t {};
  int32_t ms = 0;
  if (int rc = MUB_TmFromOleDate(ole, &t, &ms)) return rc;
  *out = SQL_TIMESTAMP_STRUCT{};
  out->year = SQLSMALLINT(t.tm_year + 1900);
  out->month = SQLUSMALLINT(t.tm_mon + 1);
  out->day = SQLUSMALLINT(t.tm_mday);
  out->hour = SQLUSMALLINT(t.tm_hour);
  out->minute = SQLUSMALLINT(t.tm_min);
  out->second = SQLUSMALLINT(t.tm_sec);
  // The fraction counts billionths of a second, so 250 ms becomes 250000000.
  out->fraction = SQLUINTEGER(ms) * 1000000u;
  return 0;
}

int db_archive_differences_fill_table(DB_INSTANCE* inst, MSS_ARCHIVE_DIFFERENCES* d) {
  const U table = db_make_diff_table_name(inst);
  {
    vyr::odbc::CliCursor c;
    // A table left from an earlier query is emptied and reused; only the answer that it does not
    // exist leads to CREATE TABLE.
    int rc = c.executeOnConnection(inst, inst->primary, u"TRUNCATE TABLE " + table);
    c.close();
    if (rc == QO_TABLE_NOEXIST) {
      vyr::odbc::CliCursor make;
      rc = make.executeOnConnection(inst, inst->primary,
                                    u"CREATE TABLE " + table +
                                        u" (OBJECTID BIGINT NOT NULL,DML_TYPE INT NOT NULL,   PRIMARY KEY CLUSTERED "
                                        u"(OBJECTID, DML_TYPE))");
      make.close();
    }
    if (rc != 0) return rc;
  }
  // Recorded as soon as the table exists, so free_differences drops it even if the insert below
  // fails.
  d->difference_table = table;
  d->table_form = true;
  const U mn = u"MIN(" + d->from_column + u")", mx = u"MAX(" + d->to_column + u")";
  // Grouping gives one row per id, classified by its earliest start and latest end among the
  // versions that begin or end in the window. With a window of 10 to 12, versions 8-11 and 11-open
  // give MIN 8 and MAX open, hence 2; version 8-11 alone gives MAX 11, hence 3; version 11-open
  // alone gives 1.
  const U sql = u"INSERT INTO " + table + u" SELECT " + d->rowid_column + u", CASE " + u" WHEN (" + mn + u" > ?" +
                u"  AND " + mx + u" > ?)" + u" THEN 1 " + u" WHEN (" + mn + u" <= ?" + u"  AND " + mx + u" > ?)" +
                u" THEN 2 " + u" WHEN (" + mn + u" <= ?" + u"  AND " + mx + u" <= ?)" + u"   OR (" + mn + u" > ?" +
                u"  AND " + mx + u" <= ?)" + u" THEN 3 " + u" ELSE 4 " + u"END AS DML_TYPE " + u"FROM " + d->table +
                u" " + u"WHERE " + d->from_column + u" > ? AND " + d->from_column + u" <= ? OR " + d->to_column + u" > ? AND " +
                d->to_column + u" <= ? " +
                u"GROUP BY " + d->rowid_column + u" " + u"ORDER BY " + d->rowid_column + u" ";
  SQL_TIMESTAMP_STRUCT from{}, to{};
  if (int rc = db_timestamp_from_ole(d->from, &from)) return rc;
  if (int rc = db_timestamp_from_ole(d->to, &to)) return rc;
  int32_t pairs[24];
  for (int i = 0; i < 12; ++i) pairs[2 * i] = DB_CT_DATE, pairs[2 * i + 1] = 16;
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 12, pairs, false, kCursorPrimary);
  // Every comparison pair in the text names the from moment first and the to moment second, so odd
  // markers take from and even ones take to, in the CASE and the WHERE alike.
  for (int16_t i = 1; rc == 0 && i <= 12; ++i) rc = c.setDate(i, 0, i % 2 ? &from : &to);
  if (rc == 0) rc = c.execute();
  // A window without changes inserts nothing, which counts as success and leaves the table empty.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  c.close();
  // A user transaction keeps its own end.
  if (rc == 0) rc = DB_trans_def_commit(inst);
  return rc;
}

int db_archive_differences_bind_moments(DB_INSTANCE* inst, vyr::odbc::CliCursor* c, int16_t* index) {
  const MSS_ARCHIVE_DIFFERENCES* d = inst->archive_differences;
  if (!d) return QO_INVALID_PARAM_VALUE;
  SQL_TIMESTAMP_STRUCT from{}, to{};
  if (int rc = db_timestamp_from_ole(d->from, &from)) return rc;
  if (int rc = db_timestamp_from_ole(d->to, &to)) return rc;
  // Inserted and updated versions current at the to moment; a deleted row's version
  // current at the from moment, or one that lay wholly inside the window.
  const SQL_TIMESTAMP_STRUCT* order[8] = {&to, &to, &to, &to, &from, &from, &from, &to};
  // The order must match the markers of both text forms. *index moves only after a successful
  // bind, so on failure it still names the marker that failed.
  for (const SQL_TIMESTAMP_STRUCT* t : order) {
    if (int rc = c->setDate(*index, 0, t)) return rc;
    ++*index;
  }
  return 0;
}

SQL_TIMESTAMP_STRUCT db_edit_open_ended_date() {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = 9999, t.month = 12, t.day = 31, t.hour = 23, t.minute = 59, t.second = 59;
  return t;
}

}  // namespace vyr::sqlserver
