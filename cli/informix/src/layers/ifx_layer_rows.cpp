// A layer's rows of the layers and geometry-columns tables written through the engine's
// routines: inserted with the srid of its coordinate reference, updated with its spatial
// reference kept or split from the one others share, deleted, renamed, its extent widened.
// Nothing here commits the caller's pending work on a failure.
#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "layers/ifx_layer_indexes.h"
#include "shared_state/ifx_routine_calls.h"
#include "spatial_ref/ifx_srids.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// A routine's answer for a layer that is there already, and the driver's state for it.
constexpr int32_t kLayerExistsAnswer = -20019;
constexpr char kUniqueViolation[] = "23505";
// Kept out of the stored row: the update's "move to a new reference" mask bit, the
// insert's shape-type bit.
constexpr int32_t kMaskNewReference = 0x8;
constexpr int32_t kEflagsNotStored = 0x20;

Text call(const DB_INSTANCE* inst, const char16_t* open, std::u16string_view routine, const char16_t* markers) {
  return Text(open) + db_spatial_ref_call(inst, routine) + u" " + markers;
}

RoutineValue text_or_null(const VYRWCHAR* text) {
  RoutineValue v = routine_wide(vyr::core::wstr(text));
  v.null = v.text.empty();
  return v;
}

// The z or m bounds: NULL for both when the range is empty.
void push_range(std::vector<RoutineValue>* values, double low, double high, size_t low_at, size_t high_at) {
  const bool empty = low > high;
  (*values)[low_at] = routine_double(low, empty);
  (*values)[high_at] = routine_double(high, empty);
}

void lower_in_place(VYRWCHAR* text, size_t capacity) {
  for (size_t i = 0; i < capacity && text[i]; ++i) text[i] = vyr::core::ascii_lower(text[i]);
}

// How many users the layer's srid has: layers, raster columns and layers holding it as
// their secondary srid, one row each.
int srid_users(DB_INSTANCE* inst, int32_t layer_id, int64_t* users) {
  *users = 0;
  const Text layers = db_make_system_table_name(inst, u"layers");
  const Text rasters = db_make_system_table_name(inst, u"raster_columns");
  const Text own = u"(SELECT srid FROM " + layers + u" WHERE layer_id = ?)";
  const Text sql = u"SELECT COUNT (DISTINCT a.layer_id) FROM " + layers + u" a, OUTER      " + rasters +
                   u" b WHERE a.srid = b.srid AND (a.srid = " + own +
                   u") UNION ALL SELECT COUNT (DISTINCT b.rastercolumn_id) FROM " + layers + u" a, OUTER      " +
                   rasters + u" b WHERE a.srid = b.srid AND (a.srid = " + own + u") UNION ALL SELECT COUNT (*) FROM " +
                   layers + u" WHERE secondary_srid = " + own;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 3, pairs, true, vyr::odbc::kCursorPrimary);
  for (int i = 1; i <= 3 && rc == 0; ++i) rc = cursor.setInt(i, 0, layer_id);
  for (rc = rc == 0 ? cursor.executeQuery() : rc; rc == 0; rc = cursor.fetch()) {
    int ind = 0;
    int64_t n = 0;
    if ((rc = cursor.getInt64(1, &ind, &n)) != 0) break;
    *users += ind ? 0 : n;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update ODBC oparse error.\n");
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_sp_layers_def_insert(DB_INSTANCE* inst, QO_LAYER* layer) {
  using namespace vyr::informix;
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_guard_memory([&] {
    Text table = vyr::core::wstr(layer->table_name);
    table.erase(std::remove(table.begin(), table.end(), u' '), table.end());
    if (table.empty()) return int(QO_INVALID_LAYER_NAME);
    if (!layer->coordref) return int(QO_INVALID_POINTER);
    int64_t now = 0;
    int rc = DB_dbms_current_time(inst, &now);
    if (rc != 0) return rc;
    // The row keeps a 32-bit date.
    if (now < INT32_MIN || now > INT32_MAX) return int(QO_INVALID_PARAM_VALUE);
    int32_t srid = 0;
    if ((rc = db_srid_find_or_create(inst, layer->coordref, &srid)) != 0) return rc;
    // The rows live in the current database: a record naming none is that database's
    // layer, as every lookup of it names the database.
    if (!layer->database_name[0]) vyr::core::wcopy(layer->database_name, QO_LAYER_NAME_LEN, inst->current_database);
    lower_in_place(layer->database_name, QO_LAYER_NAME_LEN);
    lower_in_place(layer->table_name, QO_LAYER_TABLE_LEN);
    lower_in_place(layer->spatial_column, QO_LAYER_NAME_LEN);
    for (char16_t& c : table) c = vyr::core::ascii_lower(c);
    int32_t geometry_type = 0;
    vyr::cli::db_layer_flags_to_geometry_type(layer->eflags, &geometry_type);
    std::vector<RoutineValue> values(25);
    values[0] = routine_int(layer->layer_id);
    values[1] = text_or_null(layer->description);
    values[2] = routine_wide(vyr::core::wstr(layer->database_name));
    values[3] = routine_wide(vyr::core::wstr(layer->owner));
    values[4] = routine_wide(table);
    values[5] = routine_wide(vyr::core::wstr(layer->spatial_column));
    values[6] = routine_int(layer->eflags & ~kEflagsNotStored);
    values[7] = routine_int(layer->layer_mask);
    const double xy[] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
    for (int i = 0; i < 4; ++i) values[8 + i] = routine_double(xy[i]);
    push_range(&values, layer->minz, layer->maxz, 12, 14);
    push_range(&values, layer->minm, layer->maxm, 13, 15);
    values[16] = routine_int(now);
    values[17] = text_or_null(layer->layer_config);
    values[18] = routine_int(layer->optimal_array_size, layer->optimal_array_size == 0);
    values[19] = routine_int(0, true);
    values[20] = routine_bigint(layer->minimum_id);
    values[21] = routine_int(srid);
    values[22] = routine_int(layer->base_layer_id);
    values[23] = routine_int(0, true);
    values[24] = routine_int(geometry_type);
    const Text sql = call(inst, u"{call ", u"insert_layer", u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)}");
    int32_t answer = 0;
    std::string state;
    rc = db_run_routine(inst, sql, values, vyr::odbc::kCursorPrimary, &answer, &state);
    if (rc != 0 && state == kUniqueViolation) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error Creating %U.%U.%U (%d,%s) Layer entry already exists.\n",
                       layer->owner, table.c_str(), layer->spatial_column, int(QO_ALREADY_REGISTERED),
                       kUniqueViolation);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Layer already exists.\n");
      inst->common.xerr.code = QO_ALREADY_REGISTERED;
      return int(QO_ALREADY_REGISTERED);
    }
    if (rc != 0) return rc;
    if (answer == kLayerExistsAnswer) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Layer already exists.\n");
    return db_routine_result(inst, answer, db_spatial_ref_call(inst, u"insert_layer"));
  });
}

int DB_sp_layers_def_update(DB_INSTANCE* inst, QO_LAYER* layer) {
  using namespace vyr::informix;
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!layer->coordref) return QO_INVALID_POINTER;
  return db_guard_memory([&] {
    // A layer moved to a new reference has its shapes reprojected first; the reference
    // it used stays for the others.
    const bool moved = layer->coordref->srid == 0 && (layer->layer_mask & kMaskNewReference);
    if (moved)
      if (int rc = db_layer_upgrade_spatial_ref(inst, layer)) return rc;
    std::vector<RoutineValue> values(17);
    values[0] = routine_int(layer->layer_id);
    values[1] = text_or_null(layer->description);
    values[2] = routine_int(layer->eflags);
    values[3] = routine_int(layer->layer_mask & ~kMaskNewReference);
    const double xy[] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
    for (int i = 0; i < 4; ++i) values[4 + i] = routine_double(xy[i]);
    push_range(&values, layer->minz, layer->maxz, 8, 10);
    push_range(&values, layer->minm, layer->maxm, 9, 11);
    values[12] = text_or_null(layer->layer_config);
    values[13] = routine_int(layer->optimal_array_size, layer->optimal_array_size == 0);
    values[14] = routine_int(0, true);
    values[15] = routine_bigint(layer->minimum_id);
    values[16] = routine_int(0, true);
    int rc = db_spatial_routine(inst, call(inst, u"{ call ", u"update_layer", u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)}"),
                                u"update_layer", values);
    if (rc != 0) return rc;
    int64_t users = 0;
    if ((rc = srid_users(inst, layer->layer_id, &users)) != 0) return rc;
    if (users == 0 && !moved) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update error.\n");
      return int(QO_DB_IO_ERROR);
    }
    const KxCoordRef* ref = layer->coordref;
    if (users == 1 && !moved)
      return db_spatial_routine(inst, call(inst, u"{ call ", u"update_spatial_references", u"(?,?,?,?,?)}"),
                                u"update_spatial_references",
                                {routine_int(layer->layer_id), routine_narrow(db_srtext_of(ref)),
                                 routine_double(db_stored_tolerance(ref->xy_cluster_tol)),
                                 routine_double(db_stored_tolerance(ref->z_cluster_tol)),
                                 routine_double(db_stored_tolerance(ref->m_cluster_tol))});
    // A reference others use stays as it is: the layer gets one of its own.
    int32_t srid = 0;
    if (db_srid_find_or_create(inst, layer->coordref, &srid) != 0) return int(QO_DB_IO_ERROR);
    return db_spatial_routine(inst, call(inst, u"{ call ", u"update_layer_srid", u"(?,?)}"), u"update_layer_srid",
                              {routine_int(layer->layer_id), routine_int(srid)});
  });
}

int DB_sp_layers_def_delete(DB_INSTANCE* inst, int32_t layer_id) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  return db_guard_memory([&] {
    if (int rc = db_layer_cache_remove(inst, layer_id)) return rc;
    const int rc =
        db_spatial_routine(inst, call(inst, u"{ call ", u"delete_layer", u"(?) }"), u"delete_layer",
                           {routine_int(layer_id)});
    // Committed at once, unless a user's transaction holds it.
    if (rc != 0 || inst->user_trans_active) return rc;
    return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true)) ? 0 : int(QO_DB_IO_ERROR);
  });
}

int DB_sp_layers_def_update_extent(DB_INSTANCE* inst, int32_t layer_id, const double envelope[4],
                                   const double ranges[4]) {
  using namespace vyr::informix;
  if (!inst || !envelope || !ranges) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_guard_memory([&] {
    // ranges: minz, minm, maxz, maxm.
    const bool no_z = ranges[2] < ranges[0];
    const bool no_m = ranges[1] > ranges[3];
    const std::vector<RoutineValue> values = {
        routine_int(layer_id),        routine_double(envelope[0]),       routine_double(envelope[1]),
        routine_double(envelope[2]),  routine_double(envelope[3]),       routine_double(ranges[0], no_z),
        routine_double(ranges[1], no_m), routine_double(ranges[2], no_z), routine_double(ranges[3], no_m)};
    // The secondary connection, committed there at once whatever the user's transaction does.
    RoutineRow answer;
    const Text routine = db_spatial_ref_call(inst, u"update_layer_extent");
    if (int rc = db_call_routine(inst, u"{ call " + routine + u" (?,?,?,?,?, ?, ?, ?,?)}", values, &answer)) return rc;
    return db_routine_result(inst, answer.code, routine);
  });
}

int DB_sp_layers_def_change_table_name(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* new_table) {
  using namespace vyr::informix;
  if (!inst || !new_table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_guard_memory([&] {
    const int rc = db_spatial_routine(inst, call(inst, u"{ call ", u"change_layer_table_name", u"(?,?)}"),
                                      u"change_layer_table_name",
                                      {routine_wide(vyr::core::wstr(new_table)), routine_int(layer_id)});
    // The table's rename and its registration's are committed already: the layer's row
    // follows them at once, unless a user's transaction holds it.
    if (rc != 0 || inst->user_trans_active) return rc;
    return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true)) ? 0 : int(QO_DB_IO_ERROR);
  });
}

}  // extern "C"
