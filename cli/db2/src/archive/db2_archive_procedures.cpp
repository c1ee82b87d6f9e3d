/*
 * Records and deletes archive definitions through stored procedures, and rewrites a table's unique
 * keys so that KWX_TO_DATE is or is not part of them. The two procedure calls share one wrapper
 * that sorts a procedure's own code from a failed call. The catalogue readers share one helper
 * that binds schema, table and sometimes index, and they leave a cursor's failure on the instance.
 * The rebuild ties the readers together: it counts a kind of key, collects the names, reads an
 * index's columns, then drops the key and creates it again from that list.
 */
#include "archive/db2_archive_procedures.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

// A procedure's code is its mapped error; a call that did not run is -51 with the
// statement's diagnostics kept.
int archive_call(DB_INSTANCE* inst, const Db2ProcCall& call, const char* failure) {
  Db2ProcAnswer a;
  // A procedure's code is mapped and rolled back while its statement is open (the
  // statement's release commits the autonomous connection).
  const int rc = db_call_procedure(inst, call, &a);
  // A nonzero rc with a.code still 0 means the procedure reported nothing itself, so only that
  // case is logged and turned into QO_DB_IO_ERROR. The log line is then the one place that shows
  // the original rc.
  if (rc == 0 || a.code != 0) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, rc);
  return QO_DB_IO_ERROR;
}

// A catalogue query of a schema and table (and an index when given), executed.
int catalogue_query(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, const U& sql, const U& schema, const U& table,
                    const U* index = nullptr) {
  // The third parameter is bound only when an index is given, so the SQL must hold three markers
  // with an index and two without.
  const vyr::common::CursorParam params[] = {{DB_CT_STRING, 128}, {DB_CT_STRING, 128}, {DB_CT_STRING, 128}};
  int rc = st.prepareWithParams(inst, nullptr, sql, std::span(params, index ? 3 : 2));
  if (rc == 0) rc = st.setString(1, 0, vyr::core::narrow(schema).c_str());
  if (rc == 0) rc = st.setString(2, 0, vyr::core::narrow(table).c_str());
  if (rc == 0 && index) rc = st.setString(3, 0, vyr::core::narrow(*index).c_str());
  return rc == 0 ? st.execute() : rc;
}

// One COUNT(*) of the catalogue for a schema and table.
int catalogue_count(DB_INSTANCE* inst, const U& sql, const U& schema, const U& table, int32_t* count) {
  *count = 0;
  vyr::odbc::CliCursor st;
  int rc = catalogue_query(inst, st, sql, schema, table);
  int null = 0;
  if (rc == 0) rc = st.getInt(1, &null, count);
  // No row is not an error here: the count stays at the 0 set on entry. Other failures are copied
  // to the instance before the cursor is closed.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) db_instance_set_cursor_xerr(inst, st.lastError());
  st.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The text stops after "UNIQUERULE = " and the caller appends the quoted rule: 'P' for a primary
// key, 'U' for a unique constraint.
constexpr const char16_t* kConstraintIndexes =
    u" SELECT COUNT(*)  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
    u"AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";

constexpr int kIndexColumns = 16;

}  // namespace

int db_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const std::tm& date,
                             const DB_ARCHIVE_INFO& archive) {
  if (!inst) return QO_INVALID_POINTER;
  char stamp[40];
  // tm counts years from 1900 and months from 0, so tm_year 125, tm_mon 0, tm_mday 5 at midnight
  // gives "2025-01-05-00.00.00.000000". That is DB2's 26-character timestamp form, with the
  // microseconds fixed at 0.
  std::snprintf(stamp, sizeof stamp, "%4d-%02d-%02d-%02d.%02d.%02d.%06d", date.tm_year + 1900, date.tm_mon + 1,
                date.tm_mday, date.tm_hour, date.tm_min, date.tm_sec, 0);
  // The number given to db_call_text is two more than the values listed: 8 for six here, 3 for one
  // in the delete. A changed argument list has to change both.
  Db2ProcCall call(u"vyr_archives_ins", db_call_text(u"vyr_archives_ins", 8),
                   {proc_int(archiving_id), proc_int(history_id), proc_narrow(archive.from_date),
                    proc_narrow(archive.to_date), proc_narrow(vyr::core::widen(stamp)), proc_bigint(0)});
  call.message_len = 512;
  return archive_call(inst, call, "S_sp_archive_def_insert: %d\nError registering archive table.\n");
}

int db_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcCall call(u"vyr_archives_del", db_call_text(u"vyr_archives_del", 3), {proc_int(archiving_id)});
  call.message_len = 512;
  return archive_call(inst, call, "S_sp_archive_def_delete: %d\nError deleting archive from the archives table.\n");
}

int db_count_primary_key_indexes(DB_INSTANCE* inst, const U& schema, const U& table, int32_t* count) {
  return catalogue_count(inst, U(kConstraintIndexes) + u"'P' ", schema, table, count);
}

int db_count_unique_constraint_indexes(DB_INSTANCE* inst, const U& schema, const U& table, int32_t* count) {
  return catalogue_count(inst, U(kConstraintIndexes) + u"'U' ", schema, table, count);
}

// The outer join with CONSTNAME IS NULL keeps just the indexes without a constraint, the
// complement of the inner join behind the 'U' count, so no index falls under both.
int db_count_unique_indexes(DB_INSTANCE* inst, const U& schema, const U& table, int32_t* count) {
  return catalogue_count(inst,
                         u" SELECT COUNT(*)  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON "
                         u"( si.INDSCHEMA = so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND "
                         u"si.TABNAME = ?  AND si.UNIQUERULE = 'U'  AND so.CONSTNAME IS NULL ",
                         schema, table, count);
}

int db_get_index_columns(DB_INSTANCE* inst, const U& schema, const U& table, const U& index, bool add_to_date,
                         U* out) {
  out->clear();
  vyr::odbc::CliCursor st;
  int rc = catalogue_query(
      inst, st,
      u" SELECT    sc.COLNAME,    ( CASE WHEN sc.COLORDER = 'D'      THEN 0      ELSE 1      END ) AS is_ascending,    "
      u"sc.COLSEQ  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
      u"AND si.INDNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ORDER BY 3 ",
      schema, table, &index);
  U list;
  // execute already stands on the first row, so a row is read first and the next fetched at the
  // end of the pass.
  for (int row = 0; rc == 0 && row < kIndexColumns; ++row) {
    VYRWCHAR name[33] = {};
    int32_t ascending = 1;
    int null = 0;
    rc = st.getWString(1, &null, name, 33);
    if (rc == 0) rc = st.getInt(2, &null, &ascending);
    if (rc != 0) break;
    // KWX_TO_DATE is skipped wherever it stands and appended once at the end on request, so adding
    // it to a key that already has it does not double it. Columns A descending, KWX_TO_DATE, B
    // give "A DESC, B", or "A DESC, B, KWX_TO_DATE" with add_to_date.
    if (!vyr::core::wequal_nocase(U(name), u"KWX_TO_DATE")) {
      if (!list.empty()) list += u", ";
      list += name;
      if (ascending == 0) list += u" DESC";
    }
    if (row + 1 < kIndexColumns) rc = st.fetch();
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_instance_set_cursor_xerr(inst, st.lastError());
  st.close();
  if (rc != 0) return rc;
  if (add_to_date) list += list.empty() ? u"KWX_TO_DATE" : u", KWX_TO_DATE";
  *out = list;
  return 0;
}

namespace {

// The names of one kind of key: constraint and index (an index alone has no constraint).
int key_names(DB_INSTANCE* inst, const U& sql, bool constraint, const U& schema, const U& table,
              std::vector<std::pair<U, U>>* out) {
  vyr::odbc::CliCursor st;
  int rc = catalogue_query(inst, st, sql, schema, table);
  while (rc == 0) {
    VYRWCHAR a[129] = {}, b[129] = {};
    int null = 0;
    rc = st.getWString(1, &null, a, 129);
    if (rc == 0 && constraint) rc = st.getWString(2, &null, b, 129);
    if (rc != 0) break;
    // Callers always find the index name in second; first is empty for an index without a
    // constraint.
    out->push_back(constraint ? std::pair<U, U>{a, b} : std::pair<U, U>{U(), a});
    rc = st.fetch();
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_instance_set_cursor_xerr(inst, st.lastError());
  st.close();
  return rc;
}

int ddl(DB_INSTANCE* inst, const U& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
  // A statement that ran but affected no row counts as done.
  return rc == kDb2NoRow ? 0 : rc;
}

// The column order matters: key_names reads the constraint from column 1 and the index from column
// 2.
constexpr const char16_t* kConstraintNames =
    u" SELECT so.CONSTNAME, si.INDNAME  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  "
    u"AND si.TABNAME = ?  AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";

}  // namespace

int db_archive_rebuild_keys(DB_INSTANCE* inst, const U& schema, const U& table, bool add) {
  if (!inst) return QO_INVALID_POINTER;
  // The qualified name serves the DDL alone. The catalogue queries compare schema and table as
  // plain values, so a name passed with its delimiting quotes would match nothing.
  const U qualified = schema + u"." + table;
  struct Kind {
    int (*count)(DB_INSTANCE*, const U&, const U&, int32_t*);
    U names;
    const char16_t* add_form;  // null: a unique index
  } kinds[] = {
      {db_count_primary_key_indexes, U(kConstraintNames) + u"'P' ", u" PRIMARY KEY ( "},
      {db_count_unique_constraint_indexes, U(kConstraintNames) + u"'U' ", u" UNIQUE ( "},
      {db_count_unique_indexes,
       u" SELECT si.INDNAME  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( "
       u"si.INDSCHEMA = so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
       u"si.UNIQUERULE = 'U'  AND so.CONSTNAME IS NULL ",
       nullptr},
  };
  for (const Kind& k : kinds) {
    int32_t count = 0;
    if (int rc = k.count(inst, schema, table, &count)) return rc;
    if (count <= 0) continue;
    std::vector<std::pair<U, U>> keys;
    // The names are collected and the cursor closed before the first drop, because the DDL below
    // changes the catalogue rows this query reads.
    if (int rc = key_names(inst, k.names, k.add_form != nullptr, schema, table, &keys)) return rc;
    for (const auto& [constraint, index] : keys) {
      U columns;
      // The columns must be read before the drop, since the catalogue forgets the index with it.
      if (int rc = db_get_index_columns(inst, schema, table, index, add, &columns)) return rc;
      if (k.add_form) {
        // The old constraint goes first because its name is used again. For a primary key C on A
        // of S.T with add set, the second statement is ALTER TABLE S.T ADD CONSTRAINT C PRIMARY
        // KEY ( A, KWX_TO_DATE ). If it fails, the key stays dropped until the caller rolls back.
        if (int rc = ddl(inst, u"ALTER TABLE " + qualified + u" DROP CONSTRAINT " + constraint)) return rc;
        if (int rc = ddl(inst, u"ALTER TABLE " + qualified + u" ADD CONSTRAINT " + constraint + k.add_form +
                                   columns + u" )"))
          return rc;
      } else {
        // The index in the table's schema: a bare name would be the session's schema's.
        const U name = schema + u"." + index;
        if (int rc = ddl(inst, u"DROP INDEX " + name)) return rc;
        if (int rc = ddl(inst, u"CREATE UNIQUE INDEX " + name + u" ON " + qualified + u" ( " + columns + u" )"))
          return rc;
      }
    }
  }
  return 0;
}

}  // namespace vyr::db2
