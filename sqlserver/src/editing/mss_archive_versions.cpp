// Versions of a table archiving in place, written before the stream's updates. The
// closed versions' ids are kept until the next update, so that a failed update can be
// undone: its copies removed, the closed versions opened again.
#include "editing/mss_archive_versions.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_procedures.h"
#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_edit.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;

// The versions the last update closed, kept in the stream's edit state.
struct Closed {
  std::vector<int64_t>& versions;
  std::vector<int64_t>& rows;
  void clear() { versions.clear(), rows.clear(); }
};

Closed closed_of(MssEditState* e) { return Closed{e->closed_versions, e->closed_rows}; }

SQL_TIMESTAMP_STRUCT stream_archive_time(const DB_STREAM* s) {
  SQL_TIMESTAMP_STRUCT t{};
  std::memcpy(&t, s->archive_time, sizeof t);
  return t;
}

// Closes each fetched current version at the archive time, keeping its ids.
int close_fetched(DB_STREAM* s, vyr::odbc::CliCursor& c, Closed& closed, const SQL_TIMESTAMP_STRUCT& at) {
  int rc = 0;
  for (; rc == 0; rc = c.fetch()) {
    int null = 0;
    int64_t version = 0, row = 0;
    if ((rc = c.getInt64(1, &null, &version)) != 0) break;
    if ((rc = c.getInt64(2, &null, &row)) != 0) break;
    if ((rc = c.setColumnValue(3, 0, &at)) != 0) break;
    if ((rc = c.updateCurrentRow()) != 0) break;
    try {
      closed.versions.push_back(version);
      closed.rows.push_back(row);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The copies of the closed versions, current from the archive time, each with a new
// version id of the registration's generator.
int S_nv_archive_insert_versions(DB_STREAM* s, const DB_REGINFO& r, const Closed& closed,
                                 const SQL_TIMESTAMP_STRUCT& at) {
  if (closed.versions.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const U table = db_edit_registered_name(inst, r);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, table.c_str(), &r, &count, &defs);
  U list;
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const U name = vyr::core::wstr(defs[i].name);
    if (vyr::core::wequal_nocase(name, u"KWX_TO_DATE") || vyr::core::wequal_nocase(name, u"KWX_FROM_DATE") ||
        vyr::core::wequal_nocase(name, u"KWX_ARCHIVE_OID"))
      continue;
    list += db_bracket_identifier(name) + u",";
  }
  std::free(defs);
  if (rc != 0) return rc;
  const U sql = u"INSERT INTO " + table + u" (" + list + u"KWX_FROM_DATE,KWX_ARCHIVE_OID) SELECT " + list +
                u"?,? FROM " + table + u" WHERE KWX_ARCHIVE_OID = ?";
  const int32_t pairs[] = {DB_CT_DATE, 16, DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  rc = c.prepareParamsKind(inst, s, sql, 3, pairs, false, kCursorPrimary);
  int64_t next = 0, left = 0;
  for (size_t i = 0; rc == 0 && i < closed.versions.size(); ++i) {
    if (left <= 0) {
      int64_t obtained = 0;
      const int64_t wanted = int64_t(closed.versions.size() - i);
      rc = db_shared_state_store().registration_ids_get(inst, r.database_name, r.owner, r.registration_id, 2, wanted,
                                                        &next, &obtained);
      // A missing generator is made by the table's owner and asked again, as the
      // registration's row-id ranges are; for another user the failure stands.
      if (rc == QO_TABLE_NOEXIST && db_shared_state_store().registration_ids_init(inst, &r) == 0)
        rc = db_shared_state_store().registration_ids_get(inst, r.database_name, r.owner, r.registration_id, 2,
                                                          wanted, &next, &obtained);
      if (rc == 0 && obtained <= 0) rc = QO_FAILURE;
      if (rc != 0) break;
      left = obtained;
    }
    rc = c.setDate(1, 0, &at);
    if (rc == 0) rc = c.setInt64(2, 0, next);
    if (rc == 0) rc = c.setInt64(3, 0, closed.versions[i]);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    ++next, --left;
  }
  c.close();
  if (left > 0) {
    const int returned = db_shared_state_store().registration_ids_return(inst, r.database_name, r.owner,
                                                                         r.registration_id, 2, next, left);
    if (rc == 0) rc = returned;
  }
  return rc;
}

// Opens the closed versions again.
int S_nv_archive_reopen_rows(DB_STREAM* s, const DB_REGINFO& r, const Closed& closed) {
  if (closed.versions.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const int32_t pairs[] = {DB_CT_DATE, 16, DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, s,
                               u"update " + db_edit_registered_name(inst, r) +
                                   u" set KWX_TO_DATE = ? where KWX_ARCHIVE_OID = ?",
                               2, pairs, false, kCursorPrimary);
  const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
  for (size_t i = 0; rc == 0 && i < closed.versions.size(); ++i) {
    rc = c.setDate(1, 0, &open);
    if (rc == 0) rc = c.setInt64(2, 0, closed.versions[i]);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  c.close();
  return rc;
}

// Removes the current versions of the closed rows: the copies the update wrote.
int S_nv_archive_delete_versions(DB_STREAM* s, const DB_REGINFO& r, const Closed& closed) {
  if (closed.rows.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_DATE, 16};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, s,
                               u"DELETE FROM " + db_edit_registered_name(inst, r) + u" WHERE " +
                                   db_edit_column_name(r.rowid_column) + u" = ? AND KWX_TO_DATE = ?",
                               2, pairs, false, kCursorPrimary);
  const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
  for (size_t i = 0; rc == 0 && i < closed.rows.size(); ++i) {
    rc = c.setInt64(1, 0, closed.rows[i]);
    if (rc == 0) rc = c.setDate(2, 0, &open);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  c.close();
  return rc;
}

// Closes what the select finds, then opens the copies; a failure of the copies opens
// the closed versions again, except when the stream has no statement to run.
int close_and_copy(DB_STREAM* s, const DB_REGINFO& r, vyr::odbc::CliCursor& c, int rc,
                   const SQL_TIMESTAMP_STRUCT& at) {
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  Closed closed = closed_of(e);
  closed.clear();
  // Two rows a fetch at least: a positioned update writes the bound columns back.
  if (rc == 0) rc = c.executeRowset(2);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc == 0) rc = close_fetched(s, c, closed, at);
  c.close();
  if (rc != 0) return rc;
  rc = S_nv_archive_insert_versions(s, r, closed, at);
  if (rc != 0 && rc != QO_STREAM_NOT_PREPARED) S_nv_archive_reopen_rows(s, r, closed);
  return rc;
}

}  // namespace

int db_stream_archive_moment(DB_STREAM* stream, SQL_TIMESTAMP_STRUCT* at) {
  *at = stream_archive_time(stream);
  if (at->year != 0) return 0;
  // No time given (a zero date is out of every date column's range): the DBMS clock,
  // read once for a user transaction.
  DB_INSTANCE* inst = stream->common.instance;
  const bool in_user = inst->user_trans_active != 0;
  if (in_user && inst->edit_moment_set && inst->edit_moment_trans == inst->trans_starts) {
    *at = inst->edit_moment;
    return 0;
  }
  SQL_TIMESTAMP_STRUCT here{};
  if (int rc = db_dbms_clock(inst, at, &here)) return rc;
  inst->edit_moment_set = in_user ? 1 : 0;
  inst->edit_moment_trans = inst->trans_starts;
  inst->edit_moment = *at;
  return 0;
}

int db_nv_archive_update_row(DB_STREAM* s, const DB_REGINFO& r, int64_t row_id) {
  DB_INSTANCE* inst = s->common.instance;
  const bool wide = (r.object_flags & DB_REG_ROWID_INT64) != 0;
  const U rowid = db_edit_column_name(r.rowid_column);
  const U sql = u"select KWX_ARCHIVE_OID, " + rowid + u", KWX_TO_DATE FROM " + db_edit_registered_name(inst, r) +
                u" WITH (ROWLOCK,UPDLOCK) WHERE " + rowid + u" = ? AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ? ";
  const int32_t pairs[] = {wide ? DB_CT_INT64 : DB_CT_INTEGER, wide ? 8 : 4, DB_CT_DATE, 16, DB_CT_DATE, 16};
  vyr::odbc::CliCursor c;
  c.setUpdatable();
  int rc = c.openAndPrepareWithParams(inst, s, sql, 3, pairs, kCursorPrimary);
  if (rc == 0 && !wide && (row_id < INT32_MIN || row_id > INT32_MAX)) rc = QO_INVALID_PARAM_VALUE;
  if (rc == 0) rc = wide ? c.setInt64(1, 0, row_id) : c.setInt(1, 0, int32_t(row_id));
  const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
  SQL_TIMESTAMP_STRUCT at{};
  if (rc == 0) rc = db_stream_archive_moment(s, &at);
  if (rc == 0) rc = c.setDate(2, 0, &open);
  if (rc == 0) rc = c.setDate(3, 0, &at);
  return close_and_copy(s, r, c, rc, at);
}

int db_nv_archive_update_rows(DB_STREAM* s, const DB_REGINFO& r, const U& condition) {
  DB_INSTANCE* inst = s->common.instance;
  // The caller's condition, checked and parenthesised by the update's set-up, with the
  // stream's own parameters first.
  const U sql = u"select KWX_ARCHIVE_OID, " + db_edit_column_name(r.rowid_column) + u", KWX_TO_DATE FROM " +
                db_edit_registered_name(inst, r) + u" WITH (ROWLOCK,UPDLOCK) WHERE " + condition +
                u" AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ?";
  std::vector<int32_t> pairs;
  db_edit_stream_param_pairs(s, &pairs);
  pairs.insert(pairs.end(), {DB_CT_DATE, 16, DB_CT_DATE, 16});
  vyr::odbc::CliCursor c;
  c.setUpdatable();
  int rc = c.openAndPrepareWithParams(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), kCursorPrimary);
  int16_t pos = 1;
  if (rc == 0 && s->parameter_count > 0) {
    rc = db_stream_set_parameter_values(s, &c, pos);
    pos = int16_t(pos + s->parameter_count);
  }
  const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
  SQL_TIMESTAMP_STRUCT at{};
  if (rc == 0) rc = db_stream_archive_moment(s, &at);
  if (rc == 0) rc = c.setDate(pos, 0, &open);
  if (rc == 0) rc = c.setDate(int16_t(pos + 1), 0, &at);
  return close_and_copy(s, r, c, rc, at);
}

int db_nv_archive_update_undo(DB_STREAM* s, const DB_REGINFO& r) {
  MssEditState* e = s->edit;
  if (!e) return 0;
  Closed closed = closed_of(e);
  int rc = S_nv_archive_delete_versions(s, r, closed);
  if (rc == 0) rc = S_nv_archive_reopen_rows(s, r, closed);
  closed.clear();
  return rc;
}

int db_edit_archived_update(DB_STREAM* s, MssEditState& e, const int64_t* row_id, const std::function<int()>& run) {
  const DB_REGINFO reg = e.registration;
  if (reg.registration_id <= 0) return QO_TABLE_NOREGISTERED;
  if (int rc = row_id ? db_nv_archive_update_row(s, reg, *row_id) : db_nv_archive_update_rows(s, reg, e.update_condition))
    return rc;
  const int rc = run();
  if (rc != 0) {
    const DB_XERR kept = s->common.xerr;
    db_nv_archive_update_undo(s, reg);
    s->common.xerr = kept;
  }
  return rc;
}

}  // namespace vyr::sqlserver
