// Dropping, truncating and renaming tables and columns, with the objects that hang on a
// table kept in step. What hangs on a table (its Oracle Spatial metadata row, its
// autoincrement sequence) is removed only after the DDL succeeded, so a refused drop
// leaves the live table whole; and only the owner's own rows are touched.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_autoincrement.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

using namespace vyr::ora;

namespace {

using Text = std::u16string;

// 1 registered, 0 not (no hook: not known to be), or the hook's failure.
int table_registered(DB_INSTANCE* inst, const Text& qualified) {
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return 0;
  DB_REGINFO reg{};
  const int rc = hooks.registration_by_name_hook(hooks.server_context, qualified.c_str(), &reg);
  if (rc == 0) return 1;
  return rc == QO_TABLE_NOREGISTERED ? 0 : rc;
}

bool own_schema(DB_INSTANCE* inst, const OraTableName& name) {
  return db_strip_identifier_quotes(name.owner) == db_strip_identifier_quotes(db_connected_user(inst));
}

// Runs one bound change of USER_SDO_GEOM_METADATA; its result is not the caller's, and
// it is committed only outside a user transaction.
void sdo_metadata_change(DB_INSTANCE* inst, const Text& sql, std::initializer_list<Text> values) {
  const DB_XERR kept = inst->common.xerr;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  int pos = 1;
  for (const Text& v : values)
    if (rc == 0) rc = c.setWString(pos++, 0, v.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0 && !db_trans_in_user_trans(inst)) db_commit(inst);
  inst->common.xerr = kept;
}

int map_ddl(int32_t ora) {
  switch (ora) {
    case 0: return 0;
    case 1403: return QO_ROW_NOEXIST;
    case 942: return QO_TABLE_NOEXIST;
    case 904: return QO_COLUMN_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    default: return QO_DB_IO_ERROR;
  }
}

int parse(DB_INSTANCE* inst, const VYRWCHAR* table, OraTableName* name) {
  if (int rc = db_parse_table_name(table, db_connected_user(inst), name)) return rc;
  return db_ddl_name_check(name->owner + u"." + name->table);
}

int column_check(std::u16string_view column) {
  if (int rc = db_ddl_name_check(column)) return rc;
  return db_last_dot_outside_quotes(column) == std::u16string_view::npos ? 0 : QO_INVALID_NAME;
}

}  // namespace

extern "C" {

int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // The connection's keyset table goes the keyset table's way.
    if (!inst->keyset_table.empty() && vyr::core::wequal_nocase(table, inst->keyset_table))
      return DB_keysettable_remove(inst, table);
    OraTableName name;
    if (int rc = parse(inst, table, &name)) return rc;
    const Text qualified = name.owner + u"." + name.table;
    const int registered = table_registered(inst, qualified);
    if (registered < 0) return registered;
    // The object id names the autoincrement sequence; it is gone with the table.
    int32_t is_view = 0;
    uint32_t object_id = 0;
    if (int rc = db_table_object_exists(inst, name.owner.c_str(), name.table.c_str(), &is_view, &object_id)) return rc;
    if (int rc = map_ddl(db_execute_immediate(inst, (u"drop table " + qualified).c_str(), 0, kExecEndsTransaction)))
      return rc;
    // The table's own metadata row: a registered table's belongs to the layer code, and
    // USER_SDO_GEOM_METADATA holds only the connected user's.
    if (!registered && own_schema(inst, name))
      sdo_metadata_change(inst, u"DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name",
                          {db_strip_identifier_quotes(name.table)});
    // The trigger went with the table; its sequence stays behind unless dropped.
    db_autoincrement_sequence_drop(inst, name.owner, object_id);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = parse(inst, table, &name)) return rc;
    const int32_t ora = db_execute_immediate(
        inst, (u"truncate table " + name.owner + u"." + name.table + u" drop storage").c_str(), 0,
        kExecEndsTransaction);
    return ora == 942 ? QO_TABLE_NOEXIST : ora ? QO_DB_IO_ERROR : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_table, const VYRWCHAR* new_table) {
  if (!inst || !old_table || !new_table) return QO_INVALID_POINTER;
  try {
    OraTableName name;
    if (int rc = parse(inst, old_table, &name)) return rc;
    // RENAME works in the connected user's schema, on bare names.
    if (!own_schema(inst, name)) return QO_NO_PERMISSIONS;
    Text renamed;
    if (int rc = db_identifier_part(new_table, kTablePartUnits, &renamed)) return rc;
    if (int rc = column_check(renamed)) return rc;
    const int registered = table_registered(inst, name.owner + u"." + name.table);
    if (registered < 0) return registered;
    const int32_t ora =
        db_execute_immediate(inst, (u"RENAME " + name.table + u" TO " + renamed).c_str(), 0, kExecEndsTransaction);
    if (ora == 955) return QO_OBJECT_EXISTS;
    if (ora == 4043 || ora == 942) return QO_TABLE_NOEXIST;
    if (ora != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename(%U,%U) Execute DDL Error (%d)\n", old_table,
                       new_table, ora);
      return QO_DB_IO_ERROR;
    }
    if (registered) return 0;
    // An unregistered table's SDO column keeps its metadata row under the new name.
    DB_VYA_COLUMN* cols = nullptr;
    int32_t count = 0, is_view = 0;
    uint32_t id = 0;
    if (db_describe_table(inst, name.owner.c_str(), renamed.c_str(), &cols, &count, &is_view, &id) != 0) {
      std::free(cols);
      vyr_xerr_clear(&inst->common.xerr);
      return 0;
    }
    bool sdo = false;
    for (int32_t i = 0; i < count; ++i)
      if (cols[i].type == 108 && Text(cols[i].type_name) == u"SDO_GEOMETRY") sdo = true;
    std::free(cols);
    if (sdo)
      sdo_metadata_change(inst, u"UPDATE USER_SDO_GEOM_METADATA set table_name = :new_name WHERE table_name = :old_name",
                          {db_strip_identifier_quotes(renamed), db_strip_identifier_quotes(name.table)});
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst || !table || !column || !new_column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = parse(inst, table, &name)) return rc;
    for (const VYRWCHAR* c : {column, new_column})
      if (int rc = column_check(c)) return rc;
    const int32_t ora = db_execute_immediate(
        inst,
        (u"ALTER TABLE " + name.owner + u"." + name.table + u" RENAME COLUMN " + Text(column) + u" TO " +
         Text(new_column))
            .c_str(),
        0, kExecEndsTransaction);
    if (ora == 955) return QO_OBJECT_EXISTS;
    if (ora == 4043 || ora == 942) return QO_TABLE_NOEXIST;
    if (ora != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename_column(%U,%U) Execute DDL Error (%d)\n",
                       column, new_column, ora);
      return QO_COLUMN_RENAME_FAILED;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = parse(inst, table, &name)) return rc;
    if (int rc = column_check(column)) return rc;
    DB_VYA_COLUMN* cols = nullptr;
    int32_t count = 0, is_view = 0;
    uint32_t id = 0;
    const int32_t described = db_describe_table(inst, name.owner.c_str(), name.table.c_str(), &cols, &count, &is_view, &id);
    bool sdo = false, integer = false;
    Text folded;
    if (int rc = db_identifier_part(column, kColumnPartUnits, &folded)) {
      std::free(cols);
      return rc;
    }
    const Text bare = db_strip_identifier_quotes(folded);
    if (described == 0)
      for (int32_t i = 0; i < count; ++i)
        if (Text(cols[i].name) == bare) {
          if (cols[i].type == 108 && Text(cols[i].type_name) == u"SDO_GEOMETRY") sdo = true;
          if (cols[i].type == SQLT_NUM && cols[i].scale == 0) integer = true;
        }
    std::free(cols);
    if (described != 0) {
      const int32_t ora = inst->common.xerr.dbms_code;
      if (ora != 942 && ora != 4043) return QO_DB_IO_ERROR;
      vyr_xerr_clear(&inst->common.xerr);
    }
    if (is_view) return QO_EDITS_REFUSED;
    // An integer column the engine numbers keeps a trigger that names it: left behind,
    // it would refuse every later insert into the table. Known before, dropped after.
    bool numbered = false;
    if (integer) {
      const DB_XERR kept = inst->common.xerr;
      if (db_column_is_autoincrement(inst, name.owner + u"." + name.table, bare, &numbered) != 0) numbered = false;
      inst->common.xerr = kept;
    }
    if (int rc = map_ddl(db_execute_immediate(
            inst,
            (u"ALTER TABLE " + name.owner + u"." + name.table + u" DROP (" + Text(column) +
             u") CASCADE CONSTRAINTS CHECKPOINT 5000")
                .c_str(),
            0, kExecEndsTransaction)))
      return rc;
    // Oracle drops the column's indexes, its domain index among them, with it; the
    // metadata row is the engine's to remove.
    if (sdo && own_schema(inst, name))
      sdo_metadata_change(
          inst, u"DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name",
          {db_strip_identifier_quotes(name.table), bare});
    if (numbered) {
      const DB_XERR kept = inst->common.xerr;
      db_table_drop_autoincrement(inst, table);
      inst->common.xerr = kept;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The owner is already part of every table name this back-end is given.
int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR*, VYRWCHAR*) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
