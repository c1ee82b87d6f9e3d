#include "spatial_ref/ifx_srids.h"

#include <cmath>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "vyr/cli/spatial_ref/spatial_ref_rows.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr char16_t kUnknownText[] = u"UNKNOWN";

Text srid_table(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"spatial_references"); }
Text layer_table(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"layers"); }
Text rastercolumns_table(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"raster_columns"); }
int in_user_transaction(const DB_INSTANCE* inst) { return inst->user_trans_active; }

// The equality of every stored value with the reference's: origins and units relative,
// the rest exact.
Text find_sql(const DB_INSTANCE* inst) {
  Text sql = u" SELECT srid  FROM " + srid_table(inst) + u"  WHERE ";
  const char16_t* const relative[] = {u"falsex", u"falsey", u"xyunits", u"falsez", u"zunits", u"falsem", u"munits"};
  for (const char16_t* c : relative) {
    const Text column(c);
    sql += u"ABS( " + column + u"  - ? ) <= ABS( " + column + u"  / POW(10.0,15) ) AND ";
  }
  return sql +
         u"srtext = ? AND object_flags = ? AND NVL(xycluster_tol,0.0::float) = ? AND NVL(zcluster_tol,0.0::float) = ? "
         u"AND NVL(mcluster_tol,0.0::float) = ?";
}

}  // namespace

// The reads and checks run through the family's bodies; the row writes are Informix's
// own (its routines take their values in another order and answer a code).
const vyr::cli::SpatialRefPolicy& ifx_spatial_ref_policy() {
  static const vyr::cli::SpatialRefPolicy p{.calls = &ifx_primary_calls(),
                                            .srid_table = srid_table,
                                            .layer_table = layer_table,
                                            .rastercolumns_table = rastercolumns_table,
                                            .in_user_transaction = in_user_transaction};
  return p;
}

Text db_spatial_ref_call(const DB_INSTANCE* inst, std::u16string_view routine) {
  return db_make_vyr_object_name(inst, routine, true);
}

Text db_srtext_of(const KxCoordRef* ref) {
  return ref && ref->description && ref->description[0] ? vyr::core::widen(ref->description) : Text(kUnknownText);
}

double db_stored_tolerance(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }

std::vector<RoutineValue> db_coordref_values(const KxCoordRef* ref) {
  return {routine_double(ref->falsex),
          routine_double(ref->falsey),
          routine_double(ref->xyunits),
          routine_double(ref->falsez),
          routine_double(ref->zunits),
          routine_double(ref->falsem),
          routine_double(ref->munits),
          routine_double(db_stored_tolerance(ref->xy_cluster_tol)),
          routine_double(db_stored_tolerance(ref->z_cluster_tol)),
          routine_double(db_stored_tolerance(ref->m_cluster_tol))};
}

int db_spatial_routine(DB_INSTANCE* inst, std::u16string_view sql, std::u16string_view routine,
                       const std::vector<RoutineValue>& inputs, std::string* sqlstate) {
  int32_t answer = 0;
  if (int rc = db_run_routine(inst, sql, inputs, vyr::odbc::kCursorPrimary, &answer, sqlstate)) return rc;
  return db_routine_result(inst, answer, db_spatial_ref_call(inst, routine));
}

int db_select_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  *value = 0;
  const int rc = db_fetch_int(inst, sql, value);
  if (rc == QO_NO_MORE_ROWS) {
    *value = 0;
    return 0;
  }
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

int db_spatial_ref_lock(DB_INSTANCE* inst) {
  const int rc = db_execute_ddlsql(inst, u"{ call " + db_spatial_ref_call(inst, u"lock_spatial_references") + u" ()}",
                                   true, kKeepOpen);
  return rc == kNoRowTouched ? 0 : rc;
}

int db_spatial_ref_check_exists(DB_INSTANCE* inst, int32_t srid) {
  return vyr::cli::db_spatial_ref_exists(ifx_spatial_ref_policy(), inst, srid);
}

int db_spatial_ref_check_unused(DB_INSTANCE* inst, int32_t srid) {
  return vyr::cli::db_spatial_ref_in_use(ifx_spatial_ref_policy(), inst, srid);
}

int db_srid_find(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  std::vector<int32_t> pairs;
  for (int i = 0; i < 7; ++i) pairs.insert(pairs.end(), {DB_CT_DOUBLE, 8});
  pairs.insert(pairs.end(), {DB_CT_STRING, 1024, DB_CT_INTEGER, 4});
  for (int i = 0; i < 3; ++i) pairs.insert(pairs.end(), {DB_CT_DOUBLE, 8});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, find_sql(inst), int16_t(pairs.size() / 2), pairs.data(), true,
                                    vyr::odbc::kCursorPrimary);
  const double values[] = {ref->falsex,
                           ref->falsey,
                           ref->xyunits,
                           ref->falsez,
                           ref->zunits,
                           ref->falsem,
                           ref->munits,
                           db_stored_tolerance(ref->xy_cluster_tol),
                           db_stored_tolerance(ref->z_cluster_tol),
                           db_stored_tolerance(ref->m_cluster_tol)};
  for (int i = 0; i < 7 && rc == 0; ++i) rc = cursor.setDouble(i + 1, 0, values[i]);
  if (rc == 0) rc = cursor.setString(8, 0, vyr::core::narrow(db_srtext_of(ref)).c_str());
  if (rc == 0) rc = cursor.setInt(9, 0, ref->object_flags);
  for (int i = 0; i < 3 && rc == 0; ++i) rc = cursor.setDouble(10 + i, 0, values[7 + i]);
  if (rc == 0) rc = cursor.executeQuery();
  int ind = 0;
  int32_t found = 0;
  if (rc == 0) rc = cursor.getInt(1, &ind, &found);
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, cursor.lastError());
    return QO_DB_IO_ERROR;
  }
  ref->state_flags = 0;
  *srid = found;
  return 0;
}

int db_srid_take_next(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  if (int rc = db_spatial_ref_lock(inst)) return rc;
  // Another connection may have made the reference while this one waited for the lock.
  int rc = db_srid_find(inst, ref, srid);
  if (rc == 0) return QO_SPATIALREF_EXISTS;
  if (rc != QO_SRID_UNKNOWN) return rc;
  int32_t largest = 0;
  if ((rc = db_select_int(inst, u"select max(srid) from " + srid_table(inst), &largest)) != 0) return rc;
  if (largest == INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *srid = largest + 1;
  return 0;
}

int db_srid_find_or_create(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  int rc = db_srid_find(inst, ref, srid);
  if (rc != QO_SRID_UNKNOWN) return rc;
  int32_t next = 0;
  if ((rc = db_srid_take_next(inst, ref, &next)) != 0) {
    if (rc != QO_SPATIALREF_EXISTS) return rc;
    *srid = next;
    return 0;
  }
  std::vector<RoutineValue> inputs = {routine_int(next)};
  const std::vector<RoutineValue> values = db_coordref_values(ref);
  inputs.insert(inputs.end(), values.begin(), values.end());
  inputs.push_back(routine_narrow(db_srtext_of(ref)));
  inputs.push_back(routine_int(ref->object_flags));

  const Text sql = u"{ call " + db_spatial_ref_call(inst, u"insert_spatial_ref") + u" (?,?,?,?,?,?,?,?,?,?,?,?,?)}";
  if ((rc = db_spatial_routine(inst, sql, u"insert_spatial_ref", inputs)) != 0) return rc;
  *srid = next;
  return 0;
}

}  // namespace vyr::informix
