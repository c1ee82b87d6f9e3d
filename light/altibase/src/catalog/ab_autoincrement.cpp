// Autoincrement objects named from the table's id. Owner, table and column go into the
// DDL text, so each must be a name; the table's id is a number.
#include "catalog/ab_autoincrement.h"

#include <cstdint>
#include <string>

#include "catalog/ab_sequences.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/names.h"

namespace vyr::altibase {

namespace {

constexpr const char16_t* kTableIdSql =
    u" SELECT t.table_id FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON "
    u"(t.user_id = u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        "
    u"t.table_type = 'T'";

// A table's owner and name, parsed with the current user as default owner, and its id.
struct AincrTable {
  VYRWCHAR owner[LIGHT_OWNER_LEN] = {};
  VYRWCHAR table[LIGHT_TABLE_LEN] = {};
  VYRWCHAR sequence[32] = {};
  VYRWCHAR trigger[32] = {};
  int32_t id = 0;

  int resolve(DB_INSTANCE* inst, const VYRWCHAR* name) {
    if (!name || !name[0]) return QO_INVALID_NAME;
    VYRWCHAR database[LIGHT_OWNER_LEN] = {};
    if (int rc = light_parse_table_name(inst, name, inst->current_user, database, owner, table, nullptr)) return rc;
    for (const VYRWCHAR* part : {static_cast<const VYRWCHAR*>(owner), static_cast<const VYRWCHAR*>(table)})
      if (int rc = light_check_sql_name(part)) return rc;
    if (int rc = db_table_get_id(inst, owner, table, &id)) return rc;
    db_make_aincr_sequence_name(id, sequence);
    db_make_aincr_trigger_name(id, trigger);
    return 0;
  }
  std::u16string qualified(const VYRWCHAR* object) const { return std::u16string(owner) + u"." + object; }
};

}  // namespace

int db_table_get_id(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t* id) {
  int64_t value = 0;
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  const vyr::common::CursorParam id_column[] = {{DB_CT_INT64, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, kTableIdSql, names);
  if (rc == 0) rc = cursor.readColumnsAs(id_column);
  if (rc == 0) rc = cursor.setWString(1, 0, owner);
  if (rc == 0) rc = cursor.setWString(2, 0, table);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt64(1, nullptr, &value);
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if (value < INT32_MIN || value > INT32_MAX) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  *id = static_cast<int32_t>(value);
  return 0;
}

int S_table_add_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, uint64_t first) {
  if (!inst || !column) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_name(column)) return rc;
  if (!column[0]) return QO_INVALID_NAME;
  AincrTable t;
  if (int rc = t.resolve(inst, table)) return rc;
  const std::u16string sequence = t.qualified(t.sequence);
  if (int rc = db_sequence_store().create(inst, sequence.c_str(), first, 1, kSequenceNoMaximum, 0, 2)) return rc;
  const std::u16string col(column);
  const std::u16string trigger = u"CREATE TRIGGER " + t.qualified(t.trigger) + u" BEFORE INSERT ON " +
                                 t.qualified(t.table) +
                                 u" REFERENCING NEW ROW new_row FOR EACH ROW AS BEGIN IF new_row." + col +
                                 u" IS NULL THEN SELECT " + sequence + u".NEXTVAL INTO new_row." + col +
                                 u" FROM DUAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;";
  if (int rc = db_execute_ddlsql(inst, trigger.c_str(), 0)) return rc;
  // The marker tells the catalogue which column the trigger fills.
  const std::u16string comment =
      u"COMMENT ON COLUMN " + t.qualified(t.table) + u"." + col + u" IS 'Tulo auto-incrementing' ";
  db_execute_ddlsql(inst, comment.c_str(), 0);
  vyr::light::db_instance_xerr_clear(inst);
  return 0;
}

int S_table_drop_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  AincrTable t;
  if (int rc = t.resolve(inst, table)) return rc;
  const std::u16string drop_trigger = u"DROP TRIGGER " + t.qualified(t.trigger);
  int rc = db_execute_ddlsql(inst, drop_trigger.c_str(), 0);
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  const std::u16string drop_sequence = u"DROP SEQUENCE " + t.qualified(t.sequence);
  rc = db_execute_ddlsql(inst, drop_sequence.c_str(), 0);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

}  // namespace vyr::altibase

extern "C" {

// Advisory: the value is taken from the sequence (Altibase has no way to look without
// taking), so no row gets it and the next insert takes the one after.
int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !value) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *value = 0;
  vyr::altibase::AincrTable t;
  if (int rc = t.resolve(inst, table)) return rc;
  const std::u16string sequence = t.qualified(t.sequence);
  const int rc = vyr::altibase::db_sequence_store().next_value(inst, sequence.c_str(), value);
  return rc == QO_SEQUENCE_NOEXIST ? QO_NO_AUTOINCREMENT : rc;
}

// The trigger is held while the sequence starts again at 1; a table without a sequence
// keeps its trigger disabled. A table that exists without the trigger has no
// autoincrement column to restart: an emptied plain table is no failure.
int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  vyr::altibase::AincrTable t;
  if (int rc = t.resolve(inst, table)) return rc;
  const std::u16string trigger = t.qualified(t.trigger), sequence = t.qualified(t.sequence);
  if (int rc = db_execute_ddlsql(inst, (u"ALTER TRIGGER " + trigger + u" DISABLE").c_str(), 0))
    return rc == QO_TABLE_NOEXIST ? QO_NO_AUTOINCREMENT : rc;
  int rc = db_execute_ddlsql(inst, (u"DROP SEQUENCE " + sequence).c_str(), 0);
  if (rc == QO_TABLE_NOEXIST) return 0;
  rc = vyr::altibase::db_sequence_store().create(inst, sequence.c_str(), 1, 1, vyr::altibase::kSequenceNoMaximum, 0, 2);
  if (rc != 0) return rc;
  if ((rc = db_execute_ddlsql(inst, (u"ALTER TRIGGER " + trigger + u" COMPILE").c_str(), 0))) return rc;
  return db_execute_ddlsql(inst, (u"ALTER TRIGGER " + trigger + u" ENABLE").c_str(), 0);
}

}  // extern "C"
