// Registration mark and column-registry rename of a storage conversion.
#include "registry/pg_storage_migration.h"

#include <string>

#include "statement/pg_cursor.h"
#include "shared_state/pg_lock_scans.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

namespace {

// The table qualified with the current user when it names no owner.
std::u16string migration_qualified(DB_INSTANCE* inst, const VYRWCHAR* table) {
  PgTableRef ref;
  if (db_table_ref(inst, table, &ref) != 0) return table;
  return ref.owner + u"." + ref.table;
}

}  // namespace

int db_registration_migration_resumable(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  const std::u16string name = migration_qualified(inst, table);
  DB_REGINFO reg{};
  if (int rc = DBS_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
  if (!(reg.object_flags & PG_REG_MIGRATING)) return 0;
  // A session still converting holds the table; only a mark left behind may resume.
  if (db_table_lock_exclusive_by_name(inst, name.c_str()) != 0) return 0;
  db_table_unlock_by_name(inst, name.c_str());
  return 1;
}

int db_registration_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t flip) {
  if (!inst || !table) return QO_INVALID_POINTER;
  const std::u16string name = migration_qualified(inst, table);
  DB_REGINFO reg{};
  if (int rc = DBS_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
  if (flip) reg.object_flags ^= PG_REG_MIGRATING;
  else reg.object_flags |= PG_REG_MIGRATING;
  return DB_sp_registry_def_update(inst, &reg);
}

int db_update_column_registry(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* e, const VYRWCHAR* new_column) {
  if (!inst || !e || !new_column) return QO_INVALID_POINTER;
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_vyr_object_name(inst, "VYR_column_registry_def_update_column_name", fn)) return rc;
  std::string f;
  f = vyr::core::narrow(fn);
  static const PgParamDef defs[5] = {
      {DB_CT_STRING, 32}, {DB_CT_STRING, 160}, {DB_CT_STRING, 32}, {DB_CT_STRING, 32}, {DB_CT_STRING, 32}};
  DBCursor cur;
  std::u16string sql = from_utf8(" SELECT " + f + " ($1, $2, $3, $4, $5) ");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 5, defs);
  if (rc != 0) {
    log_print(inst, 0, "db_update_column_registry parse error.\n");
    return rc;
  }
  // The installed function takes the current column name fourth and the new one last.
  if ((rc = cur.setWString(1, 0, db_lower(e->database_name).c_str())) ||
      (rc = cur.setWString(2, 0, db_lower(e->table_name).c_str())) ||
      (rc = cur.setWString(3, 0, db_lower(e->owner).c_str())) ||
      (rc = cur.setWString(4, 0, db_lower(e->column_name).c_str())) ||
      (rc = cur.setWString(5, 0, db_lower(new_column).c_str())))
    return rc;
  if ((rc = cur.execute()) != 0) return rc;
  return db_trans_commit(inst);
}

}  // namespace vyr::pg
