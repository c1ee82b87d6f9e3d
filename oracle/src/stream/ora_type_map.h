// Oracle's described column types and the client's column types, both ways: a select
// item becomes a client column definition with the buffer and external type it is
// fetched with, and a registered column gets the buffer and type it is bound with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"

namespace vyr::ora {

// How a select item is fetched.
struct OraFetchType {
  int32_t buffer_size = 0;  // bytes
  int32_t oracle_type = 0;  // external type of the define, 0 for an unsupported column
};

// The listing of tables' columns keeps a little more than a column definition.
struct OraExtendedColumn {
  VYRWCHAR name[DB_COLUMN_NAME_LEN] = {};
  int32_t type = 0;
  int32_t geometry_kind = 0;  // 3 ST_Geometry, 4 SDO_GEOMETRY
  int32_t scale_given = 0;
  int32_t size = 0;           // size or precision
  int32_t scale = 0;
  int32_t nullable = 0;
};

// Geometry kinds of a described object column.
constexpr int32_t kGeometryStGeometry = 3;
constexpr int32_t kGeometrySdo = 4;

// The owner of the ST_Geometry type the instance uses: the one its release read found
// (empty when the type is not installed), the admin schema before that read.
std::u16string db_stgeom_type_owner(const DB_INSTANCE* inst);
// That owner for SQL text: -1015 when the type is not installed, -322 for an owner that is
// no plain identifier.
int32_t db_stgeom_sql_owner(const DB_INSTANCE* inst, std::u16string* out);
// Whether a described object type (its schema and name) is the instance's ST_Geometry.
bool db_is_stgeom_type(const DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view name);
// Whether a described object type is a spatial type: the instance's ST_Geometry,
// MDSYS.SDO_GEOMETRY, or SDO_TOPO_GEOMETRY named without a schema (names without case).
bool db_is_spatial_type_name(const DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view name);

// Always 0: a column the map does not know is type 99 with no buffer.
int32_t db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, DB_COLUMN_DEF* def,
                                OraFetchType* fetch);
int32_t db_extended_map_dbms_to_vyr_type(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, OraExtendedColumn* out,
                                         OraFetchType* fetch);
// A registered column's bind buffer and type; -53 for a column type it does not know.
int32_t db_map_vyr_to_dbms_bind_type(const DB_COLUMN_REGINFO& column, OraFetchType* bind);

}  // namespace vyr::ora
