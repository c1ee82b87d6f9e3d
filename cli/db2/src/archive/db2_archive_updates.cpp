// A stream's update of rows of a table archived in place keeps their history: before the
// UPDATE runs, each open version that started before the archive time is closed at that
// time and copied as the open version the UPDATE then changes. A failed update is undone:
// the copies removed, the closed versions opened again, so that nothing is lost and
// nothing is half-written.
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "archive/db2_archive_edits.h"

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "stream/db2_archived_edits.h"
#include "vyr/backend/tables.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {
namespace archived_updates {

using Text = std::u16string;

const Text kOpen = kDb2OpenEnd;

// A statement's failure: its diagnostics the stream's extended error.
int failed(DB_STREAM* s, vyr::odbc::CliCursor& st, int rc) {
  DB_INSTANCE* inst = s->common.instance;
  db_instance_set_cursor_xerr(inst, st.lastError());
  s->common.xerr = inst->common.xerr;
  st.close();
  return rc;
}

// The table's columns but its three archive columns, as a list a copy names.
int column_list(DB_STREAM* s, const DB_REGINFO& reg, const Text& target, Text* out) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(s->common.instance, target.c_str(), &reg, &count, &defs);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const Text name = vyr::core::wstr(defs[i].name);
    if (vyr::core::wequal_nocase(name, u"KWX_FROM_DATE") || vyr::core::wequal_nocase(name, u"KWX_TO_DATE") ||
        vyr::core::wequal_nocase(name, u"KWX_ARCHIVE_OID"))
      continue;
    const Text written = db_delimited_identifier(name);
    if (written.empty()) rc = QO_INVALID_PARAM_VALUE;
    *out += (out->empty() ? u"" : u", ") + written;
  }
  std::free(defs);
  if (rc == 0 && out->empty()) rc = QO_TABLE_NOEXIST;
  return rc;
}

// The open versions the update picks that started before `at`: each one's row id and
// archive OID.
int versions_to_close(DB_STREAM* s, const DB_REGINFO& reg, const Text& target, const Text& condition,
                      const int64_t* row_id, const SQL_TIMESTAMP_STRUCT& at,
                      std::vector<std::pair<int64_t, int64_t>>* out) {
  const Text rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  Text sql = u" SELECT " + rowid + u", KWX_ARCHIVE_OID FROM " + target + u"  WHERE ";
  if (row_id) sql += condition + u" = ?    AND ";
  else if (!condition.empty()) sql += u"( " + condition + u" )    AND ";
  sql += u"KWX_FROM_DATE < ?    AND KWX_TO_DATE = " + kOpen + u"  FOR UPDATE";
  vyr::common::CursorParam params[2];
  int16_t n = 0;
  if (row_id) params[n++] = {DB_CT_INT64, 8};
  params[n++] = {DB_CT_DATE, 16};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(s->common.instance, nullptr, sql, std::span(params, size_t(n)));
  if (rc == 0 && row_id) rc = st.setInt64(1, 0, *row_id);
  if (rc == 0) rc = st.setDate(n, 0, &at);
  for (rc = rc == 0 ? st.executeQuery() : rc; rc == 0; rc = st.fetch()) {
    int ind = 0;
    int64_t id = 0, oid = 0;
    if ((rc = st.getInt64(1, &ind, &id)) != 0 || (rc = st.getInt64(2, &ind, &oid)) != 0) break;
    out->emplace_back(id, oid);
  }
  if (rc != QO_NO_MORE_ROWS) return failed(s, st, rc);
  st.close();
  return 0;
}

// A statement prepared once and run once per value, the time (when it takes one) bound
// first. A value whose row is gone changes nothing and is no failure; a failure's
// diagnostics are the stream's extended error.
class EachValue {
 public:
  int prepare(DB_STREAM* s, const Text& sql, bool timed) {
    s_ = s;
    vyr::common::CursorParam params[2];
    n_ = 0;
    if (timed) params[n_++] = {DB_CT_DATE, 16};
    params[n_++] = {DB_CT_INT64, 8};
    const int rc = st_.prepareWithParams(s->common.instance, nullptr, sql, std::span(params, size_t(n_)));
    return rc ? failed(s, st_, rc) : 0;
  }
  int run(const SQL_TIMESTAMP_STRUCT* at, int64_t value) {
    int rc = at ? st_.setDate(1, 0, at) : 0;
    if (rc == 0) rc = st_.setInt64(n_, 0, value);
    int32_t rows = 0;
    if (rc == 0) rc = st_.executeCount(&rows);
    if (rc == QO_NO_MORE_ROWS || rc == 100) rc = 0;
    return rc ? failed(s_, st_, rc) : 0;
  }
  ~EachValue() { st_.close(); }

 private:
  DB_STREAM* s_ = nullptr;
  vyr::odbc::CliCursor st_;
  int16_t n_ = 0;
};

int run_each(DB_STREAM* s, const Text& sql, const std::vector<int64_t>& values) {
  if (values.empty()) return 0;
  EachValue st;
  int rc = st.prepare(s, sql, false);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = st.run(nullptr, values[i]);
  return rc;
}

}  // namespace archived_updates
}  // namespace

int S_archive_init_edit(DB_STREAM* s, const DB_REGINFO& reg, bool) {
  if (!s) return QO_INVALID_POINTER;
  // The copies are found again by their row ids.
  if (!reg.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  return 0;
}

int S_archive_undo_copies(DB_STREAM* s, const DB_REGINFO& reg, const std::u16string& target,
                          Db2ArchivedChanges* changes) {
  using namespace archived_updates;
  const Text rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  return run_each(s, u" DELETE FROM " + target + u" WHERE KWX_TO_DATE = " + kOpen + u" AND " + rowid + u" = ? ",
                  changes->copied);
}

int S_archive_undo_closes(DB_STREAM* s, const std::u16string& target, Db2ArchivedChanges* changes) {
  using namespace archived_updates;
  return run_each(s, u" UPDATE " + target + u" SET KWX_TO_DATE = " + kOpen + u" WHERE KWX_ARCHIVE_OID = ? ",
                  changes->closed);
}

int S_archive_undo_edit(DB_STREAM* s, const DB_REGINFO& reg, const std::u16string& target,
                        Db2ArchivedChanges* changes) {
  if (!s || !changes) return QO_INVALID_POINTER;
  // A closed version opens again only once its copy is gone: never two open versions.
  int rc = S_archive_undo_copies(s, reg, target, changes);
  if (rc == 0) rc = S_archive_undo_closes(s, target, changes);
  if (rc != 0)
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_archive_undo_edit: the undo failed (%d)\n", rc);
  changes->closed.clear();
  changes->copied.clear();
  return rc;
}

int S_archive_close_and_copy(DB_STREAM* s, const DB_REGINFO& reg, const std::u16string& target,
                             const std::u16string& condition, const int64_t* row_id, Db2ArchivedChanges* changes) {
  using namespace archived_updates;
  if (!s || !changes) return QO_INVALID_POINTER;
  changes->closed.clear();
  changes->copied.clear();
  try {
    SQL_TIMESTAMP_STRUCT at{};
    if (int rc = db_archive_edit_moment(s, &at)) return rc;
    std::vector<std::pair<int64_t, int64_t>> versions;
    if (int rc = versions_to_close(s, reg, target, condition, row_id, at, &versions)) return rc;
    if (versions.empty()) return 0;
    Text columns;
    if (int rc = column_list(s, reg, target, &columns)) return rc;
    const Text close = u" UPDATE " + target + u" SET KWX_TO_DATE = ? WHERE KWX_ARCHIVE_OID = ? ";
    // The copy starts where the closed version ends and is open; its archive OID is its own.
    const Text copy = u" INSERT INTO " + target + u" ( " + columns + u", KWX_FROM_DATE, KWX_TO_DATE )  SELECT " +
                      columns + u", KWX_TO_DATE, " + kOpen + u"  FROM " + target + u"  WHERE KWX_ARCHIVE_OID = ? ";
    EachValue closing, copying;
    int rc = closing.prepare(s, close, true);
    if (rc == 0) rc = copying.prepare(s, copy, false);
    for (size_t i = 0; rc == 0 && i < versions.size(); ++i) {
      rc = closing.run(&at, versions[i].second);
      if (rc == 0) changes->closed.push_back(versions[i].second);
      if (rc == 0) rc = copying.run(nullptr, versions[i].second);
      if (rc == 0) changes->copied.push_back(versions[i].first);
    }
    if (rc == 0) return 0;
    // What was closed and copied before the failure goes back; the failure is the answer.
    const DB_XERR kept = s->common.xerr;
    (void)S_archive_undo_edit(s, reg, target, changes);
    s->common.xerr = kept;
    return rc;
  } catch (const std::bad_alloc&) {
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_archive_close_and_copy: out of memory\n");
    (void)S_archive_undo_edit(s, reg, target, changes);
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
