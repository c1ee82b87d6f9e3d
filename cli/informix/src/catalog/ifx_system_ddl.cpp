/*
 * Builds and runs the DDL for the engine's tables, grants rights on tables and routines, and asks
 * a routine for its release. A table's creator checks the storage slot, fills the column list,
 * runs CREATE TABLE and only then grants SELECT, so a refused clause or a failed type lookup stops
 * it before anything is created. The table statements go through db_execute_ddlsql. The two
 * routine functions drive a cursor of their own instead, grant_execute on the primary connection
 * and db_routine_release on the secondary.
 */
#include "catalog/ifx_system_ddl.h"

#include "catalog/ifx_data_types.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_statement.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

std::u16string systab(const DB_INSTANCE* inst, std::u16string_view table) {
  return db_make_system_table_name(inst, table);
}

// Every slot a creator appends, checked before its first statement: a clause that
// fails the check refuses the whole create.
int check_slots(const DB_SYSTAB_STORAGE_CONFIG* st, std::initializer_list<int32_t> slots) {
  for (int32_t slot : slots) {
    bool ok = true;
    db_systab_storage_text(st, slot, &ok);
    if (!ok) return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

// Drops the ok flag, so a refused clause would look like an empty one here. check_slots has to
// pass the slot first, as it does in create_table.
std::u16string slot_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot) {
  bool ok = true;
  return db_systab_storage_text(st, slot, &ok);
}

// The placeholders of a column list: {INT}, {BIG}, {VAR}, {DBL} the driver's names of
// the ODBC types, {<table>} the engine's table in the database form.
int fill_text(DB_INSTANCE* inst, std::u16string_view text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] != u'{') {
      out->push_back(text[i++]);
      continue;
    }
    // For "id {INT}" i is 3 and end is 7, so the key is INT and the scan goes on at 8.
    const size_t end = text.find(u'}', i);
    const std::u16string_view key = text.substr(i + 1, end - i - 1);
    i = end + 1;
    int16_t type = 0;
    if (key == u"INT") type = SQL_INTEGER;
    else if (key == u"BIG") type = SQL_BIGINT;
    else if (key == u"VAR") type = SQL_VARCHAR;
    else if (key == u"DBL") type = SQL_DOUBLE;
    // None of the four SQL type codes is 0, so 0 marks a key that is not a type. Such a key is
    // taken for a table's name without an error.
    if (!type) {
      *out += systab(inst, key);
      continue;
    }
    std::u16string name;
    // A failure here leaves the output partly filled; create_table returns without using it.
    if (int rc = db_get_data_type(inst, type, &name)) return rc;
    *out += name;
  }
  return 0;
}

int grant_select(DB_INSTANCE* inst, std::u16string_view table) {
  return db_execute_ddlsql(inst, u"GRANT SELECT ON " + systab(inst, table) + u" TO PUBLIC", kRecord, kCommit);
}

// CREATE TABLE <name> (<columns>) <slot>, then the grant of SELECT to PUBLIC.
int create_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view name,
                 std::u16string_view columns, int32_t slot, int32_t kind) {
  if (int rc = check_slots(st, {slot})) return rc;
  std::u16string body;
  if (int rc = fill_text(inst, columns, &body)) return rc;
  return db_execute_ddlsql(inst, u"CREATE TABLE " + std::u16string(name) + u" (" + body + u") " +
                                     slot_text(st, slot),
                           kRecord, kind);
}

int create_and_grant(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view table,
                     std::u16string_view columns, int32_t kind, bool existing_ok) {
  int rc = create_table(inst, st, systab(inst, table), columns, DB_SYSTAB_B_STORAGE, kind);
  // A table that is already there still gets the grant, so a second run completes one that stopped
  // between the two statements.
  if (rc == QO_OBJECT_EXISTS && existing_ok) rc = 0;
  if (rc) return rc;
  return grant_select(inst, table);
}

int create_printing(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view table,
                    std::u16string_view columns, const char* create_failed, const char* grant_failed) {
  int rc = create_table(inst, st, systab(inst, table), columns, DB_SYSTAB_B_STORAGE, kCommitDdl);
  if (rc) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, create_failed, rc);
    return rc;
  }
  // A failed grant is returned as well, although the table has been created by then.
  if ((rc = grant_select(inst, table)) != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, grant_failed, rc);
  return rc;
}

int grant_execute(DB_INSTANCE* inst, std::u16string_view routine) {
  vyr::odbc::CliCursor statement;
  // Each call runs only if the one before succeeded, so r keeps the first failure and a single
  // test covers all three.
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = statement.prepareStatementText(u"GRANT EXECUTE ON " + std::u16string(routine) + u" TO PUBLIC");
  if (SQL_SUCCEEDED(r)) r = statement.executeBound();
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError record;
    // Without a statement handle there are no diagnostics to read; the record then stays as
    // constructed and the result is still -51.
    if (statement.statement())
      vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), inst->primary, &raw_statement_rules(),
                                &record);
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  statement.close();
  // The commit ends the primary connection's whole transaction, so other work pending there is
  // committed along with the grant.
  vyr::odbc::cli_end_transaction(inst->primary, true);
  return 0;
}

// The release is set to 0 first, so a caller that gets -51 does not read an old value.
int db_routine_release(DB_INSTANCE* inst, std::u16string_view routine, const char* failed, int32_t* release) {
  *release = 0;
  vyr::odbc::CliCursor statement;
  SQLINTEGER value = 0;
  SQLLEN ind = 0;
  SQLRETURN r = statement.allocateOn(inst, inst->autonomous);
  if (SQL_SUCCEEDED(r)) r = statement.prepareStatementText(u"{ call " + std::u16string(routine) + u"( ) }");
  if (!SQL_SUCCEEDED(r)) return QO_DB_IO_ERROR;
  // Bound before the execute, because the fetch is what writes the value and its NULL indicator
  // into these two variables.
  r = statement.bindColumnTo(1, SQL_C_SLONG, &value, sizeof value, &ind);
  if (SQL_SUCCEEDED(r)) r = statement.executeBound();
  if (SQL_SUCCEEDED(r)) r = statement.fetchRow();
  if (!SQL_SUCCEEDED(r)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failed, QO_DB_IO_ERROR);
    vyr::common::CursorError record;
    vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), inst->autonomous, &raw_statement_rules(),
                              &record);
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  // The cursor is closed before its transaction ends; the release is taken afterwards from the
  // variables the fetch has filled.
  statement.close();
  vyr::odbc::cli_end_transaction(inst->autonomous, true);
  *release = ind == SQL_NULL_DATA ? 0 : value;
  return 0;
}

}  // namespace vyr::informix
