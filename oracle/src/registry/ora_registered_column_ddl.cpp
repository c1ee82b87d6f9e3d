// Schema changes of a registered table made on the table and its companions together:
// indexes copied onto the adds and history tables, columns added, dropped and renamed on
// the adds table too, a new NOT NULL global-id column filled with a fresh UUID per row,
// and the multiversioned view made again whenever the columns it names change. The
// registry follows the DBMS; a later table that fails takes back what the request made.
// Only the table's owner (or the admin schema) changes its columns.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "layers/ora_layer_accessors.h"
#include "registry/ora_registered_schema.h"
#include "registry/ora_registry_writes.h"
#include "registry/ora_row_range_block.h"
#include "statement/ora_vya.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/registry_stamp.h"
#include "vyr/common/uuid_column_registry.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr int32_t kColGlobalId = 0x100;

// A fresh braced UUID per row, as the row-range block writes it.
constexpr char16_t kFreshUuid[] =
    u"'{' || REGEXP_REPLACE (RAWTOHEX (SYS_GUID ()), '(.{8})(.{4})(.{4})(.{4})(.{12})', '\\1-\\2-\\3-\\4-\\5') || '}'";

Text ddl_business(const DB_REGINFO* r) { return Text(r->owner) + u"." + r->table_name; }

bool ddl_same(const Text& a, const Text& b) { return vyr::core::wequal_nocase(a, b); }

// The view the registration names made again over the changed columns.
int remake_view(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (!r->imv_view_name[0] || !(r->object_flags & DB_REG_MULTIVERSION)) return 0;
  DB_REGINFO copy = *r;
  return db_registered_table_remake_imv_view(inst, &copy, false);
}

// The view made again as a change's last step: its registry write moved the registry's
// stamp already.
int remake_view_last(DB_INSTANCE* inst, const DB_REGINFO* r) {
  const bool view = r->imv_view_name[0] && (r->object_flags & DB_REG_MULTIVERSION);
  const int rc = remake_view(inst, r);
  return rc == 0 && view ? vyr::common::kRegistryStampNotDue : rc;
}

int S_alter_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* r, const Text& table, const DB_COLUMN_DEF* c,
                        int32_t which) {
  if (c->type != DB_CT_UUID || c->nullable) return QO_INVALID_COLUMN_TYPE;
  const Text column = c->name;
  int32_t interval = 0;
  DB_trans_get_autocommit(inst, &interval);
  int32_t ora = 0;
  if (interval != 0) {
    VYRWCHAR* block = nullptr;
    const int rc = db_make_row_range_update_block(inst, r, interval, 0, c->name, which, &block);
    if (rc != 0) {
      std::free(block);
      return rc;
    }
    ora = db_execute_immediate(inst, block, 0, kExecPlain);
    std::free(block);
    if (ora)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_alter_uuid_column: Error executing update block.\nresult = %d.\n\n",
                       int(ora));
  } else {
    ora = db_execute_immediate(inst, (u"UPDATE " + table + u" SET " + column + u" = " + kFreshUuid).c_str(), 0,
                               kExecCommit);
    if (ora)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_alter_uuid_column: Error updating UUID column.\nresult = %d.\n\n",
                       int(ora));
  }
  if (ora == 0) {
    ora = db_execute_immediate(inst, (u"ALTER TABLE " + table + u" MODIFY (" + column + u" NOT NULL)").c_str(), 0,
                               kExecEndsTransaction);
    if (ora)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_alter_uuid_column: Error altering UUID column.\nresult = %d.\n\n",
                       int(ora));
  }
  return ora == 0 ? 0 : QO_DB_IO_ERROR;
}

bool uuid_not_null(const DB_COLUMN_DEF* c) { return c->type == DB_CT_UUID && !c->nullable; }

int drop_column(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* column) {
  if (int rc = db_registered_owner_check(inst, r, true)) return rc;
  // The adds table first: a table whose adds table still had the column would leave the
  // view's positional inserts one value short.
  if (r->object_flags & DB_REG_MULTIVERSION) {
    const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
    const int rc = DB_table_drop_column(inst, adds.c_str(), column);
    if (rc != 0 && rc != QO_COLUMN_NOEXIST) return rc;
  }
  if (int rc = DB_table_drop_column(inst, ddl_business(r).c_str(), column)) return rc;
  // The history table loses it too: the archive step copies the history's columns from
  // the adds table, which no longer has it.
  if (r->object_flags & DB_REG_ARCHIVING) {
    Text history;
    DB_REGINFO hreg{};
    if (int rc = db_registered_history(inst, r, &history, &hreg)) return rc;
    const int rc = DB_table_drop_column(inst, history.c_str(), column);
    if (rc != 0 && rc != QO_COLUMN_NOEXIST) return rc;
  }
  return remake_view_last(inst, r);
}

// A UUID column's registry row under the name as the DBMS folds it.
int register_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_COLUMN_DEF* c) {
  Text name = vyr::core::wstr(c->name);
  for (char16_t& ch : name)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  return vyr::common::db_uuid_column_register(inst, r, c, name);
}

int add_column(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_COLUMN_DEF* c) {
  if (int rc = db_registered_owner_check(inst, r, true)) return rc;
  const Text table = ddl_business(r);
  if (int rc = DB_table_add_column(inst, table.c_str(), c, r)) return rc;
  if (uuid_not_null(c))
    if (int rc = S_alter_uuid_column(inst, r, table, c, kRangeBlockTable)) return rc;
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return register_uuid_column(inst, r, c);
  const auto undo = [&](int failed, const char* message, const Text& where) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, message, c->name, where.c_str(), failed);
    const DB_XERR kept = inst->common.xerr;
    if (int rc = DB_table_drop_column(inst, table.c_str(), c->name))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "DB_registered_table_add_column: Dropping column %U from %U failed, rc = %d.\n", c->name,
                       table.c_str(), rc);
    inst->common.xerr = kept;
    return failed;
  };
  const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
  if (int rc = DB_table_add_column(inst, adds.c_str(), c, r))
    return undo(rc, "DB_registered_table_add_column: Adding column %U to adds table, %U, failed, rc = %d.\n", adds);
  if (uuid_not_null(c))
    if (int rc = S_alter_uuid_column(inst, r, adds, c, kRangeBlockAdds)) return rc;
  if (r->object_flags & DB_REG_ARCHIVING) {
    Text history;
    DB_REGINFO hreg{};
    int rc = db_registered_history(inst, r, &history, &hreg);
    if (rc == 0) {
      // The history table takes the column without its NOT NULL: its old versions have
      // no value for it.
      DB_COLUMN_DEF open = *c;
      if (uuid_not_null(c)) open.nullable = 1;
      rc = DB_table_add_column(inst, history.c_str(), &open, &hreg);
    }
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      DB_table_drop_column(inst, adds.c_str(), c->name);
      inst->common.xerr = kept;
      return undo(rc, "DB_registered_table_add_column: Adding column %U to archive table, %U, failed, rc = %d.\n",
                  history);
    }
  }
  if (int rc = remake_view(inst, r)) return rc;
  return register_uuid_column(inst, r, c);
}

// The registered columns of a table through the server's hook, else the registry.
struct RegisteredColumns {
  DB_INSTANCE* inst;
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  bool hooked = false;
  ~RegisteredColumns() {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (hooked && h.column_defs_release) h.column_defs_release(count, list);
    else if (!hooked) std::free(list);
  }
  int read(const Text& table) {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (h.column_defs_hook) {
      hooked = true;
      return db_get_table_column_defs_hook(inst, table.c_str(), &list, &count);
    }
    return DB_registered_columns_get_list(inst, table.c_str(), &list, &count);
  }
};

// The registry row of `old_name` under the new name, when the table has one.
int rename_registered(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* old_name, const Text& upper) {
  RegisteredColumns cols{inst};
  if (int rc = cols.read(table)) return rc == QO_TABLE_NOREGISTERED ? 0 : rc;
  for (int16_t i = 0; i < cols.count; ++i) {
    if (vyr::core::wstr(cols.list[i].column_name) != vyr::core::wstr(old_name)) continue;
    DB_COLUMN_REGINFO renamed = cols.list[i];
    vyr::core::wcopy(renamed.column_name, DB_COLREG_COLUMN_LEN, upper);
    return db_column_registry_def_rename(inst, &renamed, 0, old_name);
  }
  return 0;
}

int rename_column(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* column, const VYRWCHAR* new_column) {
  if (int rc = db_registered_owner_check(inst, r, false)) return rc;
  Text upper = vyr::core::wstr(new_column).substr(0, 32);
  for (char16_t& ch : upper)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  const Text table = ddl_business(r);
  if (int rc = rename_registered(inst, table, column, upper)) return rc;
  if (int rc = DB_table_rename_column(inst, table.c_str(), column, new_column)) return rc;
  if (r->object_flags & DB_REG_MULTIVERSION) {
    const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
    if (int rc = DB_table_rename_column(inst, adds.c_str(), column, new_column)) return rc;
  }
  if (r->object_flags & DB_REG_ARCHIVING) {
    Text history;
    DB_REGINFO hreg{};
    if (int rc = db_registered_history(inst, r, &history, &hreg)) return rc;
    if (int rc = rename_registered(inst, history, column, upper)) return rc;
    if (int rc = DB_table_rename_column(inst, history.c_str(), column, new_column)) return rc;
  }
  db_desc_cache_invalidate(inst, r->registration_id);
  return remake_view_last(inst, r);
}

// The copies of a list of indexes for a companion table: same columns, not unique.
std::vector<DB_INDEX_DESC> twins(const DB_INDEX_DESC* indexes, int16_t count, bool adds, int64_t history_id) {
  std::vector<DB_INDEX_DESC> out;
  for (int16_t i = 0; i < count; ++i) {
    DB_INDEX_DESC d = indexes[i];
    const Text name = vyr::core::wstr(indexes[i].index_name);
    vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN,
                     adds ? db_make_adds_index_name(name) : db_make_history_index_name(name, history_id));
    d.unique = 0;
    out.push_back(d);
  }
  return out;
}

void drop_all(DB_INSTANCE* inst, const Text& owner, const std::vector<DB_INDEX_DESC>& list, const DB_INDEX_DESC* given,
              int16_t count) {
  const DB_XERR kept = inst->common.xerr;
  for (int16_t i = 0; given && i < count; ++i)
    if (db_ddl_name_check(given[i].index_name) == 0)
      db_execute_immediate(inst, (owner.empty() ? u" DROP INDEX " + vyr::core::wstr(given[i].index_name)
                                                : u" DROP INDEX " + owner + u"." + vyr::core::wstr(given[i].index_name))
                                     .c_str(),
                           0, kExecEndsTransaction);
  for (const DB_INDEX_DESC& d : list)
    if (db_ddl_name_check(d.index_name) == 0)
      db_execute_immediate(inst, (u" DROP INDEX " + vyr::core::wstr(d.index_name)).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

// The unique index (global id, row id) a multiversioned table may have: its first column
// a registered global-id column, its second the row-id column.
int global_id_exception(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_INDEX_DESC& d, bool* allowed) {
  *allowed = false;
  if (d.column_count != 2 || !d.unique) return 0;
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t n = 0;
  if (int rc = DB_registered_columns_get_list(inst, ddl_business(r).c_str(), &list, &n)) return rc;
  for (int16_t i = 0; i < n; ++i)
    if ((list[i].object_flags & kColGlobalId) && ddl_same(list[i].column_name, vyr::core::wstr(d.column_names[0])))
      *allowed = ddl_same(vyr::core::wstr(d.column_names[1]), r->rowid_column);
  std::free(list);
  return 0;
}

int create_indexes(DB_INSTANCE* inst, const DB_REGINFO* r, int16_t count, const DB_INDEX_DESC* indexes,
                   const VYRWCHAR* keyword) {
  if (int rc = db_registered_owner_check(inst, r, false)) return rc;
  const bool mv = r->object_flags & DB_REG_MULTIVERSION;
  bool exception = false;
  if (mv && count == 1)
    if (int rc = global_id_exception(inst, r, indexes[0], &exception)) return rc;
  std::vector<DB_INDEX_DESC> adds_list;
  if (mv) {
    for (int16_t i = 0; i < count; ++i)
      if (indexes[i].unique && !exception) return QO_UNIQUE_INDEX_NOT_COPIED;
    adds_list = twins(indexes, count, true, 0);
  }
  keyword = db_registered_keyword(keyword, r);
  const Text table = ddl_business(r);
  if (int rc = DB_table_create_indexes(inst, table.c_str(), count, indexes, keyword, 0)) return rc;
  if (!mv) return 0;
  const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
  if (int rc = DB_table_create_indexes(inst, adds.c_str(), count, adds_list.data(), keyword, 1)) {
    drop_all(inst, u"", {}, indexes, count);
    return rc;
  }
  if (!(r->object_flags & DB_REG_ARCHIVING)) return 0;
  Text history;
  DB_REGINFO hreg{};
  int rc = db_registered_history(inst, r, &history, &hreg);
  if (rc == 0) {
    const std::vector<DB_INDEX_DESC> history_list = twins(indexes, count, false, hreg.registration_id);
    rc = DB_table_create_indexes(inst, history.c_str(), count, history_list.data(), keyword, 3);
  }
  if (rc != 0) drop_all(inst, r->owner, adds_list, indexes, count);
  return rc;
}

}  // namespace

}  // namespace vyr::ora

extern "C" {

int DB_registered_table_create_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword) {
  if (!inst || !reg || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  try {
    return vyr::ora::create_indexes(inst, reg, count, indexes, keyword);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// A column change moves the registry's stamp: other connections hold the columns as
// they were.
int DB_registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    return vyr::common::db_registered_columns_changed(inst, vyr::ora::add_column(inst, reg, column));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_drop_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    return vyr::common::db_registered_columns_changed(inst, vyr::ora::drop_column(inst, reg, column));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_rename_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column) {
  if (!inst || !reg || !column || !new_column) return QO_INVALID_POINTER;
  try {
    return vyr::common::db_registered_columns_changed(inst,
                                                      vyr::ora::rename_column(inst, reg, column, new_column));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
