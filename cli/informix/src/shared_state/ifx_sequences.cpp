/*
 * Reads, checks and creates the DBMS sequences that number the engine's objects. Next and current
 * values share one SELECT helper, which reduces a failure to a missing sequence or an I/O error;
 * db_sequence_get_current then looks into the extended error to tell a session without a value
 * from a real failure. The existence and increment checks run their own cursors on the primary
 * connection. Sequence names go into the SQL as text, except in the increment query, which binds
 * the bare name.
 */
#include "shared_state/ifx_sequences.h"

#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Informix's answer for a session that has not asked the sequence's next value yet.
constexpr int32_t kCurrentUndefined = -8315;

// sysdual holds a single row, so one SELECT of NEXTVAL advances the sequence once.
int value_of(DB_INSTANCE* inst, std::u16string_view sequence, const char16_t* which, int64_t* value) {
  // A code left by an earlier statement must not be mistaken for this one's, since
  // db_sequence_get_current decides by it.
  DB_instance_clear_xerr(inst);
  *value = 0;
  const int rc = db_fetch_int64(
      inst, u"SELECT " + std::u16string(sequence) + u"." + which + u" FROM sysmaster:informix.sysdual", value);
  if (rc == QO_TABLE_NOEXIST) return QO_SEQUENCE_NOEXIST;
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace

std::u16string_view db_object_id_sequence(int32_t id_type) {
  static constexpr std::u16string_view kByType[] = {
      u"vyr.layer_id_generator",   u"vyr.table_id_generator",    u"vyr.rastercolumn_id_generator",
      u"vyr.state_id_generator",   u"vyr.version_id_generator",  u"vyr.metadata_id_generator",
      u"vyr.locator_id_generator"};
  // Types 5 to 11 map to entries 0 to 6, so 8 picks entry 3, the state ids. The empty view for
  // other types must be tested before it is put into SQL.
  if (id_type < 5 || id_type > 11) return {};
  return kByType[id_type - 5];
}

int db_sequence_get_next(DB_INSTANCE* inst, std::u16string_view sequence, int64_t* value) {
  return value_of(inst, sequence, u"NEXTVAL", value);
}

int db_sequence_get_current(DB_INSTANCE* inst, std::u16string_view sequence, int64_t* value) {
  const int rc = value_of(inst, sequence, u"CURRVAL", value);
  // The fallback draws a value, so asking for the current one can use up a number.
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kCurrentUndefined)
    return db_sequence_get_next(inst, sequence, value);
  return rc;
}

// The statement is prepared but not executed, so a session without a current value does not matter
// and no number is drawn.
int db_sequence_exists(DB_INSTANCE* inst, std::u16string_view sequence) {
  vyr::odbc::CliCursor cursor;
  const int rc = cursor.prepareParamsKind(
      inst, nullptr, u"SELECT " + std::u16string(sequence) + u".CURRVAL FROM sysmaster:informix.sysdual", 0, nullptr,
      true, vyr::odbc::kCursorPrimary);
  db_cli_set_instance_xerr(inst, cursor.lastError());
  if (rc == 0) inst->common.xerr = DB_XERR{};
  // S0022 is ODBC's state for a column not found; it counts as a missing sequence as well.
  const bool missing = rc == QO_TABLE_NOEXIST || db_sqlstate_is(cursor.lastError(), "S0022");
  return missing ? QO_SEQUENCE_NOEXIST : rc;
}

int db_sequence_get_increment(DB_INSTANCE* inst, std::u16string_view sequence, int32_t* increment) {
  *increment = 0;
  std::u16string owner, name;
  db_split_table_name(inst, nullptr, sequence, &owner, &name);
  // The catalogue stores names without their delimiters, so "Seq" in quotes is looked up as Seq.
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
  const int32_t pair[2] = {DB_CT_NSTRING, 33};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr, u"SELECT INCREMENT FROM syssequences WHERE tabid = (SELECT tabid FROM systables WHERE tabname = ?)",
      1, pair, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor.setWString(1, 0, name.c_str());
  if (rc == 0) rc = cursor.executeQuery();
  // No row is an answer rather than a statement failure, so the extended error is not set.
  if (rc == QO_NO_MORE_ROWS) return QO_SEQUENCE_NOEXIST;
  int ind = 0;
  if (rc == 0) rc = cursor.getInt(1, &ind, increment);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, cursor.lastError());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_sequence_create(DB_INSTANCE* inst, std::u16string_view sequence, int64_t start, bool cycle) {
  std::u16string sql = u"CREATE SEQUENCE " + std::u16string(sequence) + u" INCREMENT BY 1 START WITH " +
                       vyr::core::widen(std::to_string(start));
  // A cycling sequence goes on from its minimum after 2147483647, not from `start`.
  sql += cycle ? u" MAXVALUE 2147483647 CYCLE" : u" NOCYCLE";
  return db_execute_ddlsql(inst, sql, kRecord, kCommitDdl);
}

}  // namespace vyr::informix
