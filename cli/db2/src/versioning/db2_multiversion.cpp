// A registered table switched to multiversioned and back. On: its adds and deletes
// tables made with their indexes and grants, each grantee who writes the table given
// all four privileges on the delta tables (the business table's grants stay as they
// are unless the caller asks to widen them), the admin user's rights on the table and
// fresh statistics; any failure drops the delta tables this call made, the first
// failure's extended error kept. Off: the delta tables dropped, the modified records
// cleared and the multiversioned view dropped. A raster column's user trigger goes while
// the table is versioned (its side tables opened to the admin user) and comes back after.
// The registration's flag and registry row are the caller's to write.
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "raster_store/db2_raster_columns.h"
#include "connection/db2_instance.h"
#include "registry/db2_side_tables.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_table_grants.h"
#include "versioning/db2_delta_tables.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/versioned_writers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using Writer = vyr::common::VersionedWriter;

// Drops the named tables, the extended error of the failure that made the caller undo
// kept.
int undo(DB_INSTANCE* inst, int rc, std::initializer_list<Text> tables) {
  const DB_XERR kept = inst->common.xerr;
  for (const Text& t : tables) (void)DB_table_drop(inst, t.c_str());
  inst->common.xerr = kept;
  return rc;
}

int switch_on(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t options) {
  const Text business = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  std::vector<Writer> writers;
  if (int rc = vyr::common::db_versioned_writers_missing(inst, reg, &writers)) return rc;
  if (options & DB_MULTIVERSION_WIDEN_WRITER_GRANTS)
    if (int rc = vyr::common::db_versioned_writers_widen_base(inst, reg, business, writers)) return rc;
  const bool allow_unique = (options & DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES) != 0;
  if (int rc = S_create_adds_table(inst, reg, allow_unique)) return rc;
  const Text adds = db_delta_table_name(reg, u'A'), deletes = db_delta_table_name(reg, u'D');
  if (int rc = S_create_deletes_table(inst, reg)) return undo(inst, rc, {adds});
  // A versioned edit writes adds and deletes rows whatever the edit: every writer of the
  // table needs all four privileges there.
  for (const Writer& wr : writers)
    for (const Text* t : {&adds, &deletes})
      if (int rc = db_table_grant_access(inst, t->c_str(), vyr::common::kVersionedWriterPrivileges - wr.held,
                                         wr.with_grant_option, wr.grantee.c_str()))
        return undo(inst, rc, {adds, deletes});
  if (int rc = S_grant_all_privileges_to_vyr(inst, business)) return undo(inst, rc, {adds, deletes});
  if (int rc = db_table_analyze(inst, reg.owner, reg.table_name)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to ANALYZE VYR table %U.\n", reg.table_name);
    return undo(inst, rc, {adds, deletes});
  }
  if (!(reg.object_flags & DB_REG_RASTER)) return 0;
  // A raster column: its user trigger goes (the versioned edits keep its rows), and its
  // side tables are opened to the admin user and get fresh statistics.
  QO_RASTERCOLUMN column{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &column))
    return undo(inst, rc, {adds, deletes});
  if (DB_rastercolumn_drop_user_trigger(inst, column.rastercolumn_id) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop raster column trigger.\n");
  int last = 0;
  using vyr::cli::RasterSideTable;
  for (RasterSideTable which :
       {RasterSideTable::raster, RasterSideTable::band, RasterSideTable::block, RasterSideTable::aux}) {
    const Text table = db_raster_side_table(column, which);
    if (S_grant_all_privileges_to_vyr(inst, table) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to grant all rights for user VYR on %U.\n",
                       table.c_str());
    const Text bare = db_raster_side_table_bare(column.rastercolumn_id, which);
    last = db_table_analyze(inst, reg.owner, bare.c_str());
    if (last != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to ANALYZE table %U.\n", table.c_str());
  }
  return last;
}

int switch_off(DB_INSTANCE* inst, DB_REGINFO* reg) {
  // The first failure is the answer, its extended error the one kept; a delta table
  // already gone is none.
  int first = 0;
  DB_XERR first_error{};
  auto keep = [&](int rc, const DB_XERR& before) {
    if (rc == QO_TABLE_NOEXIST) {
      inst->common.xerr = before;
      rc = 0;
    }
    if (rc != 0 && first == 0) {
      first = rc;
      first_error = inst->common.xerr;
    }
  };
  for (char16_t letter : {u'A', u'D'}) {
    const DB_XERR before = inst->common.xerr;
    keep(DB_table_drop(inst, db_delta_table_name(*reg, letter).c_str()), before);
  }
  if (int rc = db_registered_table_clear_modified(inst, reg->registration_id)) {
    if (first == 0) return rc;
    inst->common.xerr = first_error;
    return first;
  }
  if (reg->object_flags & DB_REG_RASTER) {
    // The raster column's user trigger comes back with its unversioned edits.
    QO_RASTERCOLUMN column{};
    int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg->table_name, nullptr, reg->owner, &column);
    if (rc == 0) rc = DB_rastercolumn_create_user_trigger(inst, &column);
    if (rc != 0 && first == 0) {
      first = rc;
      first_error = inst->common.xerr;
    }
  }
  if (reg->imv_view_name[0]) keep(DB_registered_table_delete_imv_view(inst, reg), inst->common.xerr);
  if (first != 0) inst->common.xerr = first_error;
  return first;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t on, int32_t options) {
  using namespace vyr::db2;
  if (!inst || !registration) return QO_INVALID_POINTER;
  if (!registration->owner[0] || !registration->table_name[0] || !registration->rowid_column[0])
    return QO_INVALID_NAME;
  try {
    return on ? switch_on(inst, *registration, options) : switch_off(inst, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The DB2 build keeps no registries of other instances to hold a table against: there
// is no conflict to report, and nothing is asked of the DBMS.
int DB_sp_check_table_registry_conflicts(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table) {
  if (!inst || !owner || !table) return QO_INVALID_POINTER;
  return 0;
}

}  // extern "C"
