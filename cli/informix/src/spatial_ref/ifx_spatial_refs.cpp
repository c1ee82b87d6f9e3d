// The spatial-reference exports: a row read, and rows made, altered and deleted through
// the engine's routines under the reference table's exclusive lock. A change commits on
// success outside a user's transaction; a failure leaves the transaction to the caller.
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "spatial_ref/ifx_srids.h"
#include "vyr/backend_api.h"
#include "vyr/cli/spatial_ref/spatial_ref_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_session.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;


// The record's sixteen values in the routines' order.
std::vector<RoutineValue> row_values(const DB_SREFINFO* record) {
  std::vector<RoutineValue> values = {routine_int(record->srid)};
  const std::vector<RoutineValue> ref = db_coordref_values(record->coordref);
  values.insert(values.end(), ref.begin(), ref.end());
  values.push_back(routine_narrow(db_srtext_of(record->coordref)));
  values.push_back(routine_wide(vyr::core::wstr(record->description)));
  values.push_back(routine_wide(vyr::core::wstr(record->auth_name)));
  values.push_back(routine_int(record->auth_srid));
  values.push_back(routine_int(record->coordref->object_flags));
  return values;
}

int db_spatial_ref_bind_and_run(DB_INSTANCE* inst, const DB_SREFINFO* record, const char16_t* routine) {
  const Text sql = u"{call " + db_spatial_ref_call(inst, routine) + u" (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) }";
  return db_spatial_routine(inst, sql, routine, row_values(record));
}

// Success ends the change's own unit outside a user's transaction.
int finish(DB_INSTANCE* inst, int rc) {
  if (rc != 0 || inst->user_trans_active) return rc;
  return ifx_primary_calls().commit(inst);
}

// The srid exists and nothing uses it; then the table is locked for the change.
int check_and_lock(DB_INSTANCE* inst, int32_t srid) {
  if (int rc = db_spatial_ref_check_exists(inst, srid)) return rc;
  if (int rc = db_spatial_ref_check_unused(inst, srid)) return rc;
  return db_spatial_ref_lock(inst);
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record) return QO_INVALID_POINTER;
  if (!inst->system_tables) {
    record->srid = record->auth_srid = 0;
    record->description[0] = record->auth_name[0] = 0;
    return 0;
  }
  return vyr::cli::db_spatial_ref_get_info(ifx_spatial_ref_policy(), inst, srid, record);
}

int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  return db_guard_memory([&] {
    int32_t found = 0;
    int rc = db_srid_find(inst, record->coordref, &found);
    if (rc == 0) {
      record->srid = found;
      return int(QO_SPATIALREF_EXISTS);
    }
    if (rc != QO_SRID_UNKNOWN) return rc;
    if ((rc = db_srid_take_next(inst, record->coordref, &found)) != 0) {
      if (rc == QO_SPATIALREF_EXISTS) record->srid = found;
      return rc;
    }
    record->srid = found;
    if ((rc = db_spatial_ref_bind_and_run(inst, record, u"insert_spatial_references")) != 0) record->srid = 0;
    return finish(inst, rc);
  });
}

int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  return db_guard_memory([&] {
    if (int rc = check_and_lock(inst, record->srid)) return rc;
    return finish(inst, db_spatial_ref_bind_and_run(inst, record, u"alter_spatial_references"));
  });
}

int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_guard_memory([&] {
    if (int rc = check_and_lock(inst, srid)) return rc;
    const char16_t* routine = u"delete_spatial_references";
    const int rc = db_spatial_routine(inst, u"{call " + db_spatial_ref_call(inst, routine) + u" (?) }", routine,
                                      {routine_int(srid)});
    return finish(inst, rc);
  });
}

}  // extern "C"
