// Columns added to, dropped from and renamed in a registered table with its adds and
// history tables. A companion table that refuses a change takes the business table back
// to where it was, and the column registry follows the tables only after they all changed.
#include "vyr/cli/registry/registered_columns.h"

#include <string>
#include <vector>

#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/common/registry_stamp.h"
#include "vyr/common/uuid_column_registry.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// The interface's names: 32 wide characters and the terminator.
constexpr size_t kColumnsNameLen = 33;

bool same_column_name(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  return p.compare_names(inst, a, b) == 0;
}

// Refusals before any change: another database (-162), another owner (-25).
int check_database(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  VYRWCHAR current[kColumnsNameLen] = {};
  DB_database_get_current(inst, current);
  return reg->database_name[0] && !same_column_name(p, inst, current, reg->database_name) ? QO_INVALID_DATABASE : 0;
}
int check_owner(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  VYRWCHAR user[kColumnsNameLen] = {};
  DB_instance_get_current_user(inst, user);
  return same_column_name(p, inst, user, reg->owner) ? 0 : QO_NO_PERMISSIONS;
}

// The registry row of the old name takes the new one; none: nothing is written.
int rename_registry_row(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const Text& table,
                        const VYRWCHAR* column, const VYRWCHAR* new_column) {
  std::vector<DB_COLUMN_REGINFO> rows;
  if (int rc = p.registry_rows(inst, table, &rows)) return rc;
  for (const DB_COLUMN_REGINFO& row : rows)
    if (same_column_name(p, inst, row.column_name, column)) return p.write_renamed_row(inst, row, new_column);
  return 0;
}

// The column's registry row of a table, when it has one.
int drop_registry_row(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column) {
  std::vector<DB_COLUMN_REGINFO> rows;
  if (int rc = p.registry_rows(inst, table, &rows)) return rc;
  for (const DB_COLUMN_REGINFO& row : rows)
    if (same_column_name(p, inst, row.column_name, column)) return DB_column_registry_def_delete(inst, &row);
  return 0;
}

// One renamed table of a rename, undone when a later step fails.
struct RenamedTables {
  DB_INSTANCE* inst;
  const VYRWCHAR *column, *new_column;
  std::vector<Text> done;
  int rename(const Text& table) {
    int rc = DB_table_rename_column(inst, table.c_str(), column, new_column);
    if (rc == 0) done.push_back(table);
    return rc;
  }
  void undo() {
    db_undo_keeping_error(inst, [&] {
      for (auto t = done.rbegin(); t != done.rend(); ++t) DB_table_rename_column(inst, t->c_str(), new_column, column);
      return 0;
    });
    done.clear();
  }
};

}  // namespace

Text db_registered_owner_table(const DB_REGINFO* reg) {
  return vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
}

int db_registered_history_of(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name,
                             DB_REGINFO* history) {
  if (int rc = p.history_table(inst, reg, name)) return rc;
  const DB_INSTANCE_HOOKS& h = common_state(inst)->hooks;
  if (!history) return 0;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, name->c_str(), history);
}

// The owner's table, whoever drops (a bare name would be the caller's own table), then
// its adds table.
int db_registered_drop_from_business_and_adds(const RegisteredColumnPolicy& p, DB_INSTANCE* inst,
                                              const DB_REGINFO* reg, const VYRWCHAR* column) {
  if (int rc = DB_table_drop_column(inst, db_registered_owner_table(reg).c_str(), column)) return rc;
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
  return DB_table_drop_column(inst, p.adds_table(inst, reg).c_str(), column);
}

namespace {

// A UUID column's registry row under the name as given: the repair matches names
// without their case.
int register_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  return vyr::common::db_uuid_column_register(inst, reg, column, column->name);
}

int add_column_steps(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                   const DB_COLUMN_DEF* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    if (int rc = check_database(p, inst, reg)) return rc;
    if (int rc = check_owner(p, inst, reg)) return rc;
    VyrErrlog* log = common_state(inst)->log;
    const Text business = db_registered_owner_table(reg);
    if (int rc = DB_table_add_column(inst, business.c_str(), column, reg)) return rc;
    if (!(reg->object_flags & DB_REG_MULTIVERSION)) return register_uuid_column(inst, reg, column);
    const Text adds = p.adds_table(inst, reg);
    if (int rc = DB_table_add_column(inst, adds.c_str(), column, reg)) {
      // The business table gives the column back: no table of the pair has it alone.
      if (int undo = db_undo_keeping_error(inst, [&] { return DB_table_drop_column(inst, business.c_str(), column->name); }))
        MUB_print_vyrerr(log, 1, "DB_registered_table_add_column: Dropping column %U from %U failed, rc = %d.\n",
                         column->name, business.c_str(), undo);
      return rc;
    }
    if (reg->object_flags & DB_REG_ARCHIVING) {
      Text history;
      DB_REGINFO history_reg{};
      int rc = db_registered_history_of(p, inst, reg, &history, &history_reg);
      if (rc == 0) rc = DB_table_add_column(inst, history.c_str(), column, &history_reg);
      if (rc != 0) {
        MUB_print_vyrerr(log, 1,
                         "DB_registered_table_add_column: Adding column %U to archive table, %U, failed, rc = %d.\n",
                         column->name, history.c_str(), rc);
        if (int undo = db_undo_keeping_error(
                inst, [&] { return db_registered_drop_from_business_and_adds(p, inst, reg, column->name); }))
          MUB_print_vyrerr(log, 1, "DB_registered_table_add_column: Dropping column %U from %U failed, rc = %d.\n",
                           column->name, business.c_str(), undo);
        return rc;
      }
    }
    if (int rc = register_uuid_column(inst, reg, column)) return rc;
    if (!reg->imv_view_name[0]) return 0;
    DB_REGINFO view = *reg;
    DB_registered_table_delete_imv_view(inst, &view);
    // The view's registry write moves the registry's stamp.
    const int rc = DB_registered_table_create_imv_view(inst, &view);
    return rc == 0 ? vyr::common::kRegistryStampNotDue : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int drop_column_steps(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    const VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    if (int rc = check_database(p, inst, reg)) return rc;
    if (int rc = db_registered_drop_from_business_and_adds(p, inst, reg, column)) return rc;
    if ((reg->object_flags & (DB_REG_MULTIVERSION | DB_REG_ARCHIVING)) != (DB_REG_MULTIVERSION | DB_REG_ARCHIVING))
      return 0;
    // The history follows, its registry row too: each archive copies the history's
    // registered columns from the adds table, which no longer has this one.
    Text history;
    if (int rc = db_registered_history_of(p, inst, reg, &history, nullptr)) return rc;
    if (int rc = DB_table_drop_column(inst, history.c_str(), column)) return rc;
    return drop_registry_row(p, inst, history, column);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int rename_column_steps(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                      const VYRWCHAR* column, const VYRWCHAR* new_column) {
  if (!inst || !reg || !column || !new_column) return QO_INVALID_POINTER;
  try {
    if (int rc = check_owner(p, inst, reg)) return rc;
    if (int rc = check_database(p, inst, reg)) return rc;
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    const bool archived = versioned && (reg->object_flags & DB_REG_ARCHIVING);
    Text history;
    if (archived)
      if (int rc = db_registered_history_of(p, inst, reg, &history, nullptr)) return rc;
    // The tables first, the registry rows after them: a refused rename leaves no row
    // naming a column that does not exist.
    RenamedTables tables{inst, column, new_column, {}};
    const Text business = db_registered_owner_table(reg);
    int rc = tables.rename(business);
    if (rc == 0 && versioned) rc = tables.rename(p.adds_table(inst, reg));
    if (rc == 0 && archived) rc = tables.rename(history);
    if (rc == 0) rc = rename_registry_row(p, inst, business, column, new_column);
    if (rc == 0 && archived && (rc = rename_registry_row(p, inst, history, column, new_column)) != 0)
      db_undo_keeping_error(inst, [&] { return rename_registry_row(p, inst, business, new_column, column); });
    if (rc != 0) tables.undo();
    // The renames commit as they go; the registry rows written after them are committed
    // here, not left open on the primary after the answer.
    if (rc == 0) rc = p.unit_end(inst);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

// The tables and registry rows changed, the registry's stamp moves: other connections
// hold the table's columns as they were.
int db_registered_table_add_column(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                   const DB_COLUMN_DEF* column) {
  return vyr::common::db_registered_columns_changed(inst, add_column_steps(p, inst, reg, column));
}

int db_registered_table_drop_column(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    const VYRWCHAR* column) {
  return vyr::common::db_registered_columns_changed(inst, drop_column_steps(p, inst, reg, column));
}

int db_registered_table_rename_column(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                      const VYRWCHAR* column, const VYRWCHAR* new_column) {
  return vyr::common::db_registered_columns_changed(inst, rename_column_steps(p, inst, reg, column, new_column));
}

}  // namespace vyr::cli
