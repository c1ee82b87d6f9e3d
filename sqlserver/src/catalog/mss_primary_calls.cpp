/*
 * Gives the shared CLI code one constant table of this back-end's functions to prepare, fill, run,
 * read and end statements on the primary connection.
 */
#include "catalog/mss_primary_calls.h"

#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"

namespace vyr::sqlserver {

namespace {

int prepare(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
            std::span<const vyr::common::CursorParam> params, bool print) {
  return db_cursor_prepare(cursor, inst, sql, params, print);
}

int execute_immediate(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind) {
  return db_execute_immediate(inst, sql, print, commit_kind);
}

}  // namespace

const vyr::cli::PrimaryCalls& db_primary_calls() {
  // The entries are positional, so their order must follow the fields of PrimaryCalls. The table
  // is built once, at the first call, and every caller gets a reference to that same object.
  static const vyr::cli::PrimaryCalls calls{
      prepare,           db_cursor_set_text, db_cursor_set_null,         db_cursor_text,    db_cursor_int64,
      db_cursor_double,  db_cursor_execute,  db_fetch_int,               db_fetch_int64,    execute_immediate,
      db_trans_commit,   db_trans_commit_or_restart, db_trans_rollback,
  };
  return calls;
}

}  // namespace vyr::sqlserver
