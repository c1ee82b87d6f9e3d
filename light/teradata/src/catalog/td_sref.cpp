// Spatial references of the Teradata build over SYSSPATIAL: the light family's catalogue
// code with Teradata's tables, its own SRIDs from 300001 up, and the first value of a
// column read with Teradata's methods.
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_sref.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_sref.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::teradata {

namespace {

// The DBMS's answer to a row whose unique key another row holds.
constexpr int32_t kDuplicateKeyNative = 2801;

const vyr::light::LightSrefCatalog kCatalog{u"SYSSPATIAL.SPATIAL_REF_SYS", u"SYSSPATIAL.GEOMETRY_COLUMNS", 300001,
                                            kDuplicateKeyNative, false};

}  // namespace

#define TD_FAMILY "dbsref_io"

int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  bool found = false;
  int rc = vyr::light::db_srid_cache_find(inst, srid, ref, &found);
  if (found || rc != 0) return TD_EXIT(inst, rc);
  if ((rc = vyr::light::db_read_srid_row(inst, kCatalog, srid, ref)) != 0) return TD_EXIT(inst, rc);
  return TD_EXIT(inst, vyr::light::db_srid_cache_append(inst, ref));
}

#undef TD_FAMILY
#define TD_FAMILY "dbtable_io"

int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid) {
  return vyr::light::db_srid_from_geom_cols(inst, kCatalog, owner, table, column, srid);
}

int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid) {
  *srid = -999;
  // Names are written into the text: each must be a name.
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return TD_EXIT(inst, rc);
  std::u16string sql = u" SELECT TOP 1 ";
  sql += column;
  sql += u".ST_SRID()  FROM ";
  sql += owner;
  sql += u".";
  sql += table;
  sql += u"  WHERE ";
  sql += column;
  sql += u" IS NOT NULL  AND ";
  sql += column;
  sql += u".ST_IsEmpty() = 0";
  int rc = vyr::light::db_srid_from_first_value(inst, sql.c_str(), srid);
  return TD_EXIT(inst, rc);
}

int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                             int32_t* srid) {
  return vyr::light::db_srid_from_coordref(inst, kCatalog, ref, nullptr, auth_srid, auth_name, srid);
}

int S_table_insert_spatial_reference(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  return vyr::light::db_register_srid(inst, kCatalog, ref, srid);
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

#undef TD_FAMILY
#define TD_FAMILY "dbsref_io"

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  return TD_EXIT(inst, vyr::light::db_srtext_of(inst, srid, text, db_lookup_srid));
}

#undef TD_FAMILY
#define TD_FAMILY "dbtable_io"

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t /*kind*/, KxCoordRef* coordref) {
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  VYRWCHAR owner[TD_OWNER_LEN] = {}, tab[TD_TABLE_LEN] = {}, o2[TD_OWNER_LEN] = {}, t2[TD_TABLE_LEN] = {},
           col[TD_COLUMN_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, tab))
    return TD_EXIT(inst, rc);
  std::u16string full = std::u16string(owner) + u"." + tab + u"." + column;
  int rc = db_parse_column_name(inst, full.c_str(), inst->current_user, nullptr, o2, t2, col);
  int32_t srid = -999;
  if (rc == 0) rc = S_get_srid_from_geom_cols(inst, owner, tab, col, &srid);
  if (rc == 0 && srid == -999) rc = S_get_srid_from_geometry(inst, owner, tab, col, &srid);
  if (rc == 0) rc = db_lookup_srid(inst, srid, coordref);
  return TD_EXIT(inst, rc);
}

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t /*kind*/, KxCoordRef* coordref, int32_t* srid) {
  return TD_EXIT(inst, vyr::light::db_valid_srid_of(inst, coordref, srid, S_get_srid_from_coordref));
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
