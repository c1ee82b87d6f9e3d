// The catalogue rows of VYR_raster_columns: written through their procedures inside the
// update transaction, read one at a time (through the connection's raster-column cache)
// or as the listing, and the ids of the raster columns made on a base column's views.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_primary_calls.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_layers.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/cli/raster_store/raster_column_defs.h"
#include "vyr/cli/raster_store/raster_column_row.h"
#include "vyr/column_def.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/raster_column_select.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {
namespace {

using vyr::common::CursorParam;

constexpr int32_t rc_kDuplicateKey = 2627;
constexpr int32_t rc_kIn = kParamInput;
constexpr int32_t rc_kCrossDbQueryFilter = 146;

std::u16string rc_proc(const DB_INSTANCE* inst, const char16_t* name) { return db_make_systab_name(inst, name); }

std::u16string rc_from(const DB_INSTANCE* inst) {
  return u"SELECT " + std::u16string(vyr::common::kRasterColumnSelectList) + u" FROM " +
         db_make_rastercolumns_table_name(inst) + u" a LEFT JOIN " + db_make_srid_table_name(inst) +
         u" b ON a.srid = b.srid";
}

double rc_tolerance(double v) { return std::isnan(v) ? -1.0 : v; }

}  // namespace

std::u16string db_raster_select_text(const DB_INSTANCE* inst) { return rc_from(inst); }

int db_raster_read_row(vyr::odbc::CliCursor& st, QO_RASTERCOLUMN* out, bool* has_ref) {
  return vyr::cli::rastercolumn_read_row(db_primary_calls(), st, out, has_ref);
}

namespace {

// The connected user's privileges on the column's business table; -25 without SELECT.
int rc_check_privileges(DB_INSTANCE* inst, QO_RASTERCOLUMN* out) {
  const std::u16string user = db_current_user_name(inst);
  if (db_compare_names(inst, out->owner, user.c_str()) == 0) {
    out->permissions = kPrivAll;
    return 0;
  }
  const std::u16string table = vyr::core::wstr(out->database_name) + u"." + vyr::core::wstr(out->owner) + u"." +
                               vyr::core::wstr(out->table_name);
  int32_t mask = 0;
  int rc = db_table_get_privilege_mask(inst, nullptr, table.c_str(), &mask);
  if (rc && rc != QO_NO_PERMISSIONS) return rc;
  out->permissions = rc ? 0 : mask;
  return (out->permissions & kPrivSelect) ? 0 : QO_NO_PERMISSIONS;
}

int rc_read_one(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, QO_RASTERCOLUMN* out) {
  return vyr::cli::rastercolumn_read_one(inst, db_primary_calls(), st, rc_check_privileges, out);
}

}  // namespace

namespace {

int rc_update_spatial_reference(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);

const vyr::cli::RasterColumnDefPolicy& raster_column_def_policy() {
  static const vyr::cli::RasterColumnDefPolicy policy{
      &db_primary_calls(),
      db_trans_start,
      [](const DB_INSTANCE* inst, vyr::cli::RasterColumnCall which) -> std::u16string {
        using vyr::cli::RasterColumnCall;
        switch (which) {
          case RasterColumnCall::insert:
            return u"{ call " + rc_proc(inst, u"VYR_rascol_def_insert") + u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?) }";
          case RasterColumnCall::remove: return u"{ call " + rc_proc(inst, u"VYR_rascol_def_delete") + u" (?) }";
          case RasterColumnCall::rename: return u"{ call " + rc_proc(inst, u"VYR_rascol_def_rename") + u" (?, ?) }";
          case RasterColumnCall::update:
            return u"{ call " + rc_proc(inst, u"VYR_rascol_def_update") + u" (?, ?, ?, ?, ?) }";
          case RasterColumnCall::update_migrate: break;
        }
        return u"{ call " + rc_proc(inst, u"VYR_rascol_def_update_migrate") + u" (?, ?, ?, ?, ?, ?) }";
      },
      rc_from,
      [](const DB_INSTANCE* inst) {
        return u"SELECT rastercolumn_id from " + db_make_rastercolumns_table_name(inst) +
               u" WHERE     base_rastercolumn_id = ?";
      },
      2627,  // a duplicate key
      [](DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) { return db_find_srid(inst, ref, false, nullptr, srid); },
      rc_update_spatial_reference,
      rc_check_privileges,
      db_raster_export,
  };
  return policy;
}

}  // namespace

int db_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_sp_rastercolumn_def_update_migrate(raster_column_def_policy(), inst, column);
}

namespace {

// The spatial reference of a column: its SRID kept when no other column or layer uses it
// (the row itself changed), else moved to the SRID of the record's reference.
int rc_update_spatial_reference(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  const std::u16string rascol = db_make_rastercolumns_table_name(inst);
  vyr::odbc::CliCursor count;
  const CursorParam id_param[] = {{DB_CT_INTEGER, 4}};
  int rc =
      db_cursor_prepare(count, inst,
                        u"SELECT COUNT(DISTINCT a.rastercolumn_id) + COUNT(DISTINCT b.layer_id)      FROM " + rascol +
                            u" a LEFT JOIN " + db_make_layer_table_name(inst) +
                            u" b ON (a.srid = b.srid       OR a.srid = b.secondary_srid) where a.srid =       (SELECT "
                            u"srid FROM " +
                            rascol + u" WHERE rastercolumn_id = ?)",
                        id_param);
  if (rc == 0) rc = count.setInt(1, 0, column->rastercolumn_id);
  if (rc == 0) rc = count.execute();
  int64_t users = 0;
  bool null = false;
  if (rc == 0) db_cursor_int64(count, 1, &null, &users);
  if (rc && rc != QO_NO_MORE_ROWS) return rc;
  if (users > 1) {
    int32_t srid = 0;
    if ((rc = db_find_srid(inst, column->coordref, false, nullptr, &srid)) != 0) return rc;
    return db_execute_immediate(inst,
                                u"{ call " + db_make_systab_name(inst, u"VYR_rascol_srid_update") + u" (" +
                                    vyr::core::widen(std::to_string(srid)) + u", " +
                                    vyr::core::widen(std::to_string(column->rastercolumn_id)) + u") }",
                                true, 2);
  }
  const KxCoordRef* ref = column->coordref;
  const int32_t spec[] = {DB_CT_INTEGER, 4, rc_kIn, DB_CT_STRING, 2048, rc_kIn, DB_CT_DOUBLE, 8, rc_kIn,
                          DB_CT_DOUBLE,  8, rc_kIn, DB_CT_DOUBLE, 8,    rc_kIn};
  vyr::odbc::CliCursor cursor;
  rc = cursor.prepareCallWithDirections(
      inst, nullptr, u"{ call " + db_make_systab_name(inst, u"VYR_rascol_spatial_reference_update") + u" (?, ?, ?, ?, ?) }",
      5, spec, kCursorPrimaryDefault);
  std::string text = ref->description && ref->description[0] ? ref->description : "UNKNOWN";
  if (text.size() > 2048) text.resize(2048);
  if (rc == 0) rc = cursor.setInt(1, 0, column->rastercolumn_id);
  if (rc == 0) rc = cursor.setString(2, 0, text.c_str());
  if (rc == 0) rc = cursor.setDouble(3, 0, rc_tolerance(ref->xy_cluster_tol));
  if (rc == 0) rc = cursor.setDouble(4, 0, rc_tolerance(ref->z_cluster_tol));
  if (rc == 0) rc = cursor.setDouble(5, 0, rc_tolerance(ref->m_cluster_tol));
  return rc == 0 ? cursor.execute() : rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_sp_rastercolumn_def_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_sp_rastercolumn_def_insert(raster_column_def_policy(), inst, column);
}

int DB_sp_rastercolumn_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  return vyr::cli::db_sp_rastercolumn_def_delete(raster_column_def_policy(), inst, rastercolumn_id);
}

int DB_sp_rastercolumn_def_rename(DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  return vyr::cli::db_sp_rastercolumn_def_rename(raster_column_def_policy(), inst, rastercolumn_id, new_name);
}

int DB_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_sp_rastercolumn_def_update(raster_column_def_policy(), inst, column);
}

int DB_rastercolumn_get_info_by_id(DB_INSTANCE* inst, DB_STREAM*, int32_t rastercolumn_id, QO_RASTERCOLUMN* column) {
  return vyr::cli::db_rastercolumn_get_info_by_id(raster_column_def_policy(), inst, rastercolumn_id, column);
}

int DB_rastercolumn_get_info_by_name(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* column,
                                     const VYRWCHAR* user, QO_RASTERCOLUMN* out) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = 0;
  if (!table || !table[0] || !out) rc = QO_INVALID_POINTER;
  TableNameParts parts;
  // The database only when the name has one.
  const std::u16string default_owner = user && user[0] ? vyr::core::wstr(user) : db_current_user_name(inst);
  if (rc == 0) rc = db_parse_table_name(vyr::core::wstr(table), default_owner, &parts);
  const std::u16string database = db_bare_part(db_fold_part(inst, parts.database)),
                       owner = db_bare_part(db_fold_part(inst, parts.owner)),
                       bare = db_bare_part(db_fold_part(inst, parts.table));
  const std::u16string folded_column = column ? db_name_fold_case(inst, vyr::core::wstr(column)) : std::u16string();
  if (rc == 0) {
    int64_t stamp = 0;
    if (::db_rastercolumn_cache_find(inst, 0, database.empty() ? nullptr : database.c_str(), owner.c_str(),
                                                bare.c_str(), column ? folded_column.c_str() : nullptr, out,
                                                &stamp) == 0)
      return 0;
    vyr::odbc::CliCursor st;
    std::u16string sql = rc_from(inst) + (database.empty() ? u" WHERE " : u" WHERE database_name = ? AND") +
                         u" owner = ? AND table_name = ?" + (column ? u"  AND raster_column = ?" : u"");
    std::vector<CursorParam> params;
    std::vector<std::u16string> values;
    if (!database.empty()) values.push_back(database);
    values.push_back(owner);
    values.push_back(bare);
    if (column) values.push_back(folded_column);
    for (size_t i = 0; i < values.size(); ++i) params.push_back({DB_CT_NSTRING, i + 1 == values.size() && column ? 32 : 160});
    rc = db_cursor_prepare(st, inst, sql, params);
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = db_cursor_set_text(st, int(i + 1), values[i]);
    if (rc == 0) rc = rc_read_one(inst, st, out);
  }
  if (rc) MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_rastercolumn_get_info_by_name error %d\n", rc);
  return rc;
}

int DB_view_rastercolumn_get_ids(DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count, int32_t** ids) {
  return vyr::cli::db_view_rastercolumn_get_ids(raster_column_def_policy(), inst, base_rastercolumn_id, count, ids);
}

}  // extern "C"
