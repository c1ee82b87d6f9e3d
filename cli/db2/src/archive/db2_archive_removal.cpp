// Archiving removed from a registered table. A table archived in place gives up its past
// versions, its archive columns, keys and objects: everything up to the columns' drop is
// one unit of work on the primary connection (the registry row losing flag 0x40000 with
// it), so a failure rolls the table back with its whole history; DB2 wants the table
// reorganised after the drop, so the row-id index and the lock table follow in a second
// unit. The catalogue row goes last.
#include <string>
#include <vector>

#include "archive/db2_archive_procedures.h"
#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_archive_view.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::db2 {

namespace {
// Named apart from the archive files compiled beside it.
namespace removal {

using Text = std::u16string;

constexpr char16_t kFromDate[] = u"KWX_FROM_DATE";
constexpr char16_t kToDate[] = u"KWX_TO_DATE";
constexpr char16_t kArchiveOid[] = u"KWX_ARCHIVE_OID";
constexpr int32_t kColumnUuid = 0x100;

int registration_by_id(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.registration_by_id_hook) return h.registration_by_id_hook(h.server_context, id, out);
  return vyr::common::backend().shared_state_store().registration_get_by_id(inst, id, out);
}

int ddl(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
  return rc == kDb2NoRow ? 0 : rc;
}

// The table's UUID columns as the server's column records mark them (none without the hook).
int uuid_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<Text>* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return 0;
  const Text table = vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->database) + u"." +
                     vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  if (int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &n)) return rc;
  int rc = 0;
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    if (!(records[i].object_flags & kColumnUuid)) continue;
    const Text c = db_delimited_identifier(vyr::core::wstr(records[i].column_name));
    if (c.empty()) rc = QO_INVALID_NAME;
    else out->push_back(c);
  }
  if (records && h.column_defs_release) h.column_defs_release(n, records);
  return rc;
}

DB_COLUMN_REGINFO column_row(const DB_REGINFO& reg, const char16_t* name) {
  DB_COLUMN_REGINFO r{};
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, reg.database_name);
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, reg.owner);
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, reg.table_name);
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, name);
  return r;
}

// The first unit: nothing of it stays when a step fails.
int undo_columns(DB_INSTANCE* inst, DB_REGINFO reg) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text bare = db_delimited_identifier(vyr::core::wstr(reg.table_name));
  if (owner.empty() || bare.empty()) return QO_INVALID_NAME;
  const Text table = owner + u"." + bare;
  const Text n = vyr::core::widen(std::to_string(reg.registration_id));
  std::vector<Text> uuids;
  if (int rc = uuid_columns(inst, reg, &uuids)) return rc;
  if (int rc = db_archive_drop_view(inst, reg)) return rc;
  // The archive keys first: the past versions' rows go while nothing holds them.
  for (const Text& sql : {u"DROP INDEX " + owner + u".kwx_ct1_" + n,
                          u"ALTER TABLE " + table + u" DROP CONSTRAINT kwx_ct2_" + n,
                          u"ALTER TABLE " + table + u" DROP CONSTRAINT kwx_ct3_" + n,
                          u"DELETE FROM " + table + u" WHERE " + kToDate + u" < TIMESTAMP '9999-12-31 23:59:59.000000'"})
    if (int rc = ddl(inst, sql)) return rc;
  if (int rc = db_archive_rebuild_keys(inst, db_unquote_identifier(owner), db_unquote_identifier(bare), false))
    return rc;
  for (const Text& c : uuids) {
    const Text index = owner + u".UUID_" + n;
    const int dropped = ddl(inst, u"DROP INDEX " + index);
    if (dropped != 0 && dropped != QO_INDEX_NOEXIST && dropped != QO_TABLE_NOEXIST) return dropped;
    if (int rc = ddl(inst, u"CREATE INDEX " + index + u" ON " + table + u"(" + c + u")")) return rc;
  }
  if (int rc = ddl(inst, u"ALTER TABLE " + table + u" DROP " + kFromDate + u" DROP " + kToDate + u" DROP " +
                             kArchiveOid))
    return rc;
  for (const char16_t* c : {kFromDate, kToDate, kArchiveOid}) {
    const DB_COLUMN_REGINFO row = column_row(reg, c);
    if (int rc = DB_column_registry_def_delete(inst, &row)) return rc;
  }
  // Cleared explicitly: the table no longer archives and has no edit view.
  reg.object_flags &= ~DB_REG_ARCHIVING;
  reg.imv_view_name[0] = 0;
  if (int rc = DB_sp_registry_def_update(inst, &reg)) return rc;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  return vyr::common::backend().shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

// The second unit, after the table is reorganised: its row-id index unique again, the
// lock table gone.
int undo_objects(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text table = owner + u"." + db_delimited_identifier(vyr::core::wstr(reg.table_name));
  const Text rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (rowid.empty()) return QO_INVALID_NAME;
  const Text index = db_make_rowid_index_name(reg.registration_id, owner);
  for (const Text& sql : {u"DROP INDEX " + index, u"CREATE UNIQUE INDEX " + index + u" ON " + table + u" (" + rowid + u")",
                          u"DROP TABLE " + db_make_archive_lock_table_name(reg.registration_id, owner)})
    if (int rc = ddl(inst, sql)) return rc;
  return 0;
}

int db_archive_undo_in_table(DB_INSTANCE* inst, int32_t registration_id) {
  DB_REGINFO reg;
  if (int rc = registration_by_id(inst, registration_id, &reg)) return rc;
  if (int rc = db_ddl_unit_end(inst, undo_columns(inst, reg))) return rc;
  const Text table = db_delimited_identifier(vyr::core::wstr(reg.owner)) + u"." +
                     db_delimited_identifier(vyr::core::wstr(reg.table_name));
  if (int rc = db_execute_ddlsql(inst, u"CALL SYSPROC.ADMIN_CMD('REORG TABLE " + table + u"')", true, 3)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_archive_undo_in_table: %d reorganising %U\n", rc,
                     table.c_str());
    return rc;
  }
  return db_ddl_unit_end(inst, undo_objects(inst, reg));
}

}  // namespace removal
}  // namespace

}  // namespace vyr::db2

extern "C" int DB_archive_delete(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history,
                                 int32_t /*option*/) {
  using namespace vyr::db2;
  if (!inst || !history) return QO_INVALID_POINTER;
  // The removal commits its own units of work: a client's open transaction would end with them.
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  try {
    if (history->registration_id == 0)
      if (int rc = removal::db_archive_undo_in_table(inst, archiving_id)) return rc;
    return db_sp_archive_def_delete(inst, archiving_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
