/*
 * Prepares, runs and undoes the three statements that keep an updated row's earlier version: a
 * select of current versions, a close and a copy. Preparation builds each text with its markers
 * and keeps it beside its cursor in the ArchiveRun, because the markers are needed again at every
 * binding. A run collects all selected versions, then closes and copies them one by one, noting
 * each finished step in closed and copied. The undo works from those two lists alone, so it
 * reaches back one run and no further.
 */
#include "stream/ifx_archive_edits.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "stream/ifx_stream_values.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

// The copy sets both dates itself and leaves the archive oid out of its INSERT, so none of the
// three may appear in the copied column list.
bool history_column(const U& name) {
  return vyr::core::wequal_nocase(name, u"KWX_FROM_DATE") || vyr::core::wequal_nocase(name, u"KWX_TO_DATE") ||
         vyr::core::wequal_nocase(name, u"KWX_ARCHIVE_OID");
}

int archive_statement(DB_STREAM* s, const QueryText& text, std::unique_ptr<vyr::odbc::CliCursor>* out) {
  auto c = std::make_unique<vyr::odbc::CliCursor>();
  DB_INSTANCE* inst = s->common.instance;
  SQLRETURN r = c->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c->prepareStatementText(text.text());
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, *c, StreamPhase::kPrepare);
  *out = std::move(c);
  return 0;
}

// The statement run with its markers' values; *rows the rows it touched.
int archive_exec(DB_STREAM* s, vyr::odbc::CliCursor& c, const QueryText& text, std::vector<MarkerValue> user,
        SQLLEN* rows = nullptr) {
  // One prepared statement is run again for every version, so whatever its last run left open is
  // ended before new values are bound.
  MarkerValues values;
  values.user = std::move(user);
  (void)c.endResult();
  if (int rc = db_bind_query_markers(&c, text.markers(), &values))
    return rc == QO_DB_IO_ERROR ? db_stream_statement_failure(s, c, StreamPhase::kBind) : rc;
  const SQLRETURN r = c.executeBound();
  if (rows) *rows = 0;
  // An UPDATE or DELETE that matches no row may answer SQL_NO_DATA; that counts as success, which
  // lets an undo step be repeated.
  if (r == SQL_NO_DATA) return 0;
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, c, StreamPhase::kExecute);
  if (rows && !SQL_SUCCEEDED(c.affectedRows(rows))) *rows = 0;
  return 0;
}

// A statement of its own run once with one id.
int archive_once(DB_STREAM* s, const U& sql, int64_t id) {
  // The sql must stop right where the value belongs, as in "... KWX_ARCHIVE_OID = ", since the
  // marker is appended to its end.
  QueryText text;
  text += sql;
  text.marker(MarkerKind::kUserValue, 0);
  text += u" ";
  std::unique_ptr<vyr::odbc::CliCursor> c;
  if (int rc = archive_statement(s, text, &c)) return rc;
  return archive_exec(s, *c, text, {db_marker_bigint(id)});
}

}  // namespace

int db_archive_prepare(DB_STREAM* s, const DB_REGINFO& reg, const U& where, bool by_row, ArchiveRun* out) {
  // Everything is built in a local run and moved out at the end, so a failure leaves the caller's
  // *out as it was.
  ArchiveRun a;
  a.table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  if (reg.database_name[0]) a.table = vyr::core::wstr(reg.database_name) + u":" + a.table;
  a.rowid_column = vyr::core::wstr(reg.rowid_column);
  if (a.rowid_column.empty()) return QO_LOG_NO_ROWID_COLUMN;
  // These names become part of the statement text and so must pass db_plain_name; the table's
  // check is given the "." and ":" that joined its parts.
  if (!db_plain_name(a.table, u".:") || !db_plain_name(a.rowid_column)) return QO_INVALID_NAME;
  // The copy writes every column of the version but its history.
  DescribedSelect described;
  if (int rc = db_describe_text(s->common.instance, u"SELECT * FROM " + a.table, false, KeepError::Unnamed,
                                &described))
    return rc;
  for (const DB_COLUMN_DEF& d : described.defs) {
    const U name = vyr::core::wstr(d.name);
    if (history_column(name)) continue;
    // One unusable name refuses the whole table: skipping the column would silently lose its value
    // in the new current version.
    if (!db_plain_name(name)) return QO_INVALID_NAME;
    a.columns += (a.columns.empty() ? u"" : u", ") + name;
  }
  if (int rc = db_archive_prepare_select(s, where, by_row, &a)) return rc;
  // The marker numbers are positions in the values of a run: 0 the close time, 1 the archive oid.
  a.close_text += u" UPDATE " + a.table + u" SET KWX_TO_DATE = ";
  a.close_text.marker(MarkerKind::kUserValue, 0);
  a.close_text += u" WHERE KWX_ARCHIVE_OID = ";
  a.close_text.marker(MarkerKind::kUserValue, 1);
  a.close_text += u" ";
  if (int rc = archive_statement(s, a.close_text, &a.close)) return rc;
  if (int rc = db_archive_prepare_copy(s, &a)) return rc;
  *out = std::move(a);
  return 0;
}

// Reads the run's table and rowid_column, which must be set before; with by_row the condition in
// where is ignored.
int db_archive_prepare_select(DB_STREAM* s, const U& where, bool by_row, ArchiveRun* a) {
  QueryText& select = a->select_text;
  select = QueryText{};
  select += u" SELECT " + a->rowid_column + u", KWX_ARCHIVE_OID FROM " + a->table + u"  WHERE ";
  if (by_row) {
    select += a->rowid_column + u" = ";
    select.marker(MarkerKind::kUserValue, 0);
    select += u"    AND ";
  } else if (!where.empty()) {
    // Without the parentheses, "a = 1 OR b = 2" would bind its AND to b alone, and closed versions
    // with a = 1 would be selected too.
    select += u"( ";
    if (int rc = select.fragment(where)) return rc;
    select += u" )    AND ";
  }
  select += u"KWX_FROM_DATE < ";
  // The close time takes the position after the condition's own values: with two of them (0 and 1)
  // it is 2, which is where db_archive_run appends it.
  int32_t next = 0;
  for (const QueryMarker& m : select.markers()) next += m.kind == MarkerKind::kUserValue;
  select.marker(MarkerKind::kUserValue, next);
  select += U(u"    AND KWX_TO_DATE = ") + kArchiveCurrentTo + u"  FOR UPDATE ";
  return archive_statement(s, select, &a->select);
}

int db_archive_prepare_copy(DB_STREAM* s, ArchiveRun* a) {
  // The new current version starts where the closed one ends.
  a->copy_text = QueryText{};
  // The start date is read from the closed row, so the close must run first; before it,
  // KWX_TO_DATE still holds kArchiveCurrentTo and the copy would start there.
  a->copy_text += u" INSERT INTO " + a->table + u" ( " + a->columns + u", KWX_FROM_DATE, KWX_TO_DATE )  SELECT " +
                  a->columns + u", KWX_TO_DATE, " + kArchiveCurrentTo + u"  FROM " + a->table +
                  u"  WHERE KWX_ARCHIVE_OID = ";
  a->copy_text.marker(MarkerKind::kUserValue, 0);
  a->copy_text += u" ";
  return archive_statement(s, a->copy_text, &a->copy);
}

int db_archive_run(DB_STREAM* s, ArchiveRun* a, const std::vector<MarkerValue>& where_values,
                   const SQL_TIMESTAMP_STRUCT& at) {
  // Cleared before anything can fail, so an undo after a failed select does not touch an earlier
  // run's rows.
  a->closed.clear();
  a->copied.clear();
  std::vector<MarkerValue> values = where_values;
  values.push_back(db_marker_timestamp(at));
  if (int rc = archive_exec(s, *a->select, a->select_text, std::move(values))) return rc;
  // The versions first, then their closing: the select's cursor ends before the writes.
  std::vector<std::pair<int64_t, int64_t>> versions;
  for (;;) {
    const SQLRETURN r = a->select->fetchRow();
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, *a->select, StreamPhase::kFetch);
    SQLBIGINT id = 0, oid = 0;
    SQLLEN got = 0;
    if (!SQL_SUCCEEDED(a->select->getPiece(1, SQL_C_SBIGINT, &id, sizeof id, &got)) ||
        !SQL_SUCCEEDED(a->select->getPiece(2, SQL_C_SBIGINT, &oid, sizeof oid, &got)))
      return db_stream_statement_failure(s, *a->select, StreamPhase::kFetch);
    versions.emplace_back(int64_t(id), int64_t(oid));
  }
  (void)a->select->endResult();
  for (const auto& [id, oid] : versions) {
    if (int rc = archive_exec(s, *a->close, a->close_text, {db_marker_timestamp(at), db_marker_bigint(oid)})) return rc;
    // Noted before the copy is tried: if the second of two copies fails, closed holds both oids
    // and copied one id, and the undo still reopens both versions. The run itself undoes nothing
    // on failure.
    a->closed.push_back(oid);
    if (int rc = archive_exec(s, *a->copy, a->copy_text, {db_marker_bigint(oid)})) return rc;
    a->copied.push_back(id);
  }
  return 0;
}

int db_archive_undo_copies(DB_STREAM* s, ArchiveRun* a) {
  // A copy shares its row id with the closed version it came from; the test on KWX_TO_DATE is what
  // keeps that version from being deleted too. The list is cleared only when every delete
  // succeeded.
  for (int64_t id : a->copied)
    if (int rc = archive_once(s, u" DELETE FROM " + a->table + u" WHERE KWX_TO_DATE = " + kArchiveCurrentTo +
                                     u" AND " + a->rowid_column + u" = ",
                              id))
      return rc;
  a->copied.clear();
  return 0;
}

int db_archive_reopen_closed(DB_STREAM* s, ArchiveRun* a) {
  for (int64_t oid : a->closed)
    if (int rc = archive_once(s, u" UPDATE " + a->table + u" SET KWX_TO_DATE = " + kArchiveCurrentTo +
                                     u" WHERE KWX_ARCHIVE_OID = ",
                              oid))
      return rc;
  a->closed.clear();
  return 0;
}

// The order matters: once reopened, the old version would also be current under the same row id,
// and the delete of the copies would take it as well.
int db_archive_undo(DB_STREAM* s, ArchiveRun* a) {
  if (int rc = db_archive_undo_copies(s, a)) return rc;
  return db_archive_reopen_closed(s, a);
}

}  // namespace vyr::informix
