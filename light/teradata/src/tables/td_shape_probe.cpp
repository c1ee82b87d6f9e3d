// What a geometry column holds, asked of the data itself: one sampled row gives the
// shape type, SRID and dimension of a table's or a query's column, or the shape-type
// flags of a column; an aggregate gives its extent.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "tables/td_table.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_probe.h"
#include "vyr/light/odbc/light_shape_type.h"

// Builds probe statements as text and runs them through shared helpers that return the values of
// one row. Since names and queries become part of the SQL, they are checked before being joined
// in. The two shape-type entry points only fill a probe structure with local functions and let a
// shared routine drive them, while the extent is computed here. A probe that finds no row is a
// success with fallback values, and the 3D question is asked only when dbms_major is above 14.
#define TD_FAMILY "dbtable_io"

namespace vyr::teradata {

namespace shape_probe {

// 65536 in decimal, the same value that the shape property queries spell out in their SQL. Used
// when the flags are combined in code.
constexpr int32_t kThreeD = 0x10000;
// Says that no SRID was found; it is also the value handed to the shared table probe.
constexpr int32_t kNoSrid = -999;
constexpr int32_t kDefaultSrid = -998;

// The CASE over the sampled geometry's type name, with the values of the six kinds and
// of anything else.
std::u16string type_case(const VYRWCHAR* column, bool upper, const int32_t (&values)[7]) {
  return std::u16string(column) + u".ST_GeometryType()" + vyr::light::db_geometry_type_whens(upper, values, u"    ");
}

// Both tables follow the order type_case expects: six kinds, then the value for anything else. In
// this one the second three are the first three plus 256 (1 and 257, 2 and 258, 8 and 264), and an
// unknown type gives 0.
constexpr int32_t kShapeTypes[7] = {1, 2, 8, 257, 258, 264, 0};
// Here the second three add 0x40000 to the first three, and an unknown type gives 1, the same
// result as a column with no shape to sample.
constexpr int32_t kShapeFlags[7] = {2, 4, 16, 0x40002, 0x40004, 0x40010, 1};

}  // namespace shape_probe

// Type, SRID and dimension describe whichever non-null, non-empty shape the DBMS returns first,
// not the column as a whole.
int S_table_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  using namespace shape_probe;
  *shape_type = *srid = *dimension = 0;
  // All three names are pasted into the SELECT below, so this has to come before the text is
  // built.
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return rc;
  // With version 14 the statement has two result columns, with 15 it has three. The count passed
  // to db_probe_ints must follow the same switch; without the third column, dimension stays 0.
  const bool three_d = inst->dbms_major > 14;
  std::u16string sql = u" SELECT TOP 1   CASE " + type_case(column, false, kShapeTypes) + u",    " + column +
                       u".ST_SRID()";
  sql += three_d ? u",    CASE " + std::u16string(column) +
                       u".ST_Is3d()    WHEN 1 THEN 65536 /* QO_THREED_TYPE_MASK */    ELSE 0    END "
                 : std::u16string(u" ");
  sql += u" FROM " + std::u16string(owner) + u"." + table + u"  WHERE " + column + u" IS NOT NULL  AND " + column +
         u".ST_IsEmpty() = 0 ";
  int32_t values[3] = {0, 0, 0};
  int rc = vyr::light::db_probe_ints(inst, sql.c_str(), values, three_d ? 3 : 2);
  if (rc == QO_NO_MORE_ROWS) {
    // Nothing to sample: the SRID the catalogue registers, if any.
    int32_t registered = kNoSrid;
    // Starts from kNoSrid, so a lookup that writes nothing yields -999. Shape type and dimension
    // keep their zeros.
    S_get_srid_from_geom_cols(inst, owner, table, column, &registered);
    *srid = registered;
    return 0;
  }
  if (rc != 0) return rc;
  *shape_type = values[0], *srid = values[1], *dimension = values[2];
  return 0;
}

// Works like S_table_get_shape_properties over a derived table. There is no catalogue entry to
// fall back on for a query, so srid starts as -999 and a query without a usable shape returns 0,
// -999 and 0 with success.
int S_query_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* query, const VYRWCHAR* column,
                                 int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  using namespace shape_probe;
  *shape_type = 0, *srid = kNoSrid, *dimension = 0;
  if (int rc = light_check_sql_name(column)) return rc;
  // The client's query is put inside another statement: it must stay one expression.
  if (!light_sql_is_one_expression(query)) return QO_INVALID_PARAM_VALUE;
  const bool three_d = inst->dbms_major > 14;
  std::u16string sql = u" SELECT TOP 1   CASE " + type_case(column, false, kShapeTypes) + u",    " + column +
                       u".ST_SRID()";
  sql += three_d ? u",    CASE " + std::u16string(column) +
                       u".ST_Is3d()    WHEN 1 THEN 65536 /* QO_THREED_TYPE_MASK */    ELSE 0    END "
                 : std::u16string(u" ");
  // The alias ql is required for the derived table and ties the filter to the client query's own
  // result column.
  sql += u" FROM ( " + std::u16string(query) + u" ) ql  WHERE ql." + column + u" IS NOT NULL  AND ql." + column +
         u".ST_IsEmpty() = 0 ";
  int32_t values[3] = {0, 0, 0};
  int rc = vyr::light::db_probe_ints(inst, sql.c_str(), values, three_d ? 3 : 2);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  *shape_type = values[0], *srid = values[1], *dimension = values[2];
  return 0;
}

// Combines the type flag and the 3D flag of one sampled shape. A type value of 4 with ST_Is3d()
// returning 1 gives 0x4 | 0x10000 = 0x10004; an empty column gives 1.
int db_table_get_spatial_col_eflags(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* flags) {
  using namespace shape_probe;
  *flags = 0;
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return rc;
  const bool three_d = inst->dbms_major > 14;
  std::u16string sql = u" SELECT TOP 1    CASE " + type_case(column, true, kShapeFlags);
  if (three_d) sql += u",    " + std::u16string(column) + u".ST_Is3d() ";
  sql += u" FROM " + std::u16string(owner) + u"." + table + u"  WHERE " + column + u" IS NOT NULL  AND " + column +
         u".ST_IsEmpty() = 0";
  // The second value stays 0 when ST_Is3d() is not asked for, so the 3D bit is then never set.
  int32_t values[2] = {0, 0};
  int rc = vyr::light::db_probe_ints(inst, sql.c_str(), values, three_d ? 2 : 1);
  if (rc == QO_NO_MORE_ROWS) {
    *flags = 1;
    return 0;
  }
  if (rc != 0) return rc;
  *flags = values[0] | (values[1] ? kThreeD : 0);
  return 0;
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  // Gives the shared routine this DBMS's name parser and sampling function, with kNoSrid as the
  // marker for an absent SRID.
  const vyr::light::TableShapeProbe probe{shape_probe::kNoSrid, db_parse_table_name, S_table_get_shape_properties};
  return TD_EXIT(inst, vyr::light::db_table_shape_type_with(inst, user, table, column, shape_type, srid, cs_kind,
                                                            shape_flags, index_dims, envelope, envelope2, probe));
}

int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM* /*stream*/, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* srid, int32_t* storage_kind, int32_t* coordref_id,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  // The query counterpart also needs a describer for the statement and a lookup for the SRID that
  // the sample yields.
  const vyr::light::QueryShapeProbe probe{TD_STORAGE_ST_GEOMETRY, db_describe_sql_stmt, S_query_get_shape_properties,
                                          db_lookup_srid};
  return TD_EXIT(inst, vyr::light::db_query_shape_type_with(inst, sql, count, definitions, srid, storage_kind,
                                                            coordref_id, shape_flags, coordref, probe));
}

// Only X and Y are asked of the DBMS; zm receives the empty envelope and nothing more.
int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t /*unused1*/, int32_t /*unused2*/, double* envelope,
                                double* zm) {
  if (!inst || !table || !column || !envelope) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // Set before the query so that a column without shapes leaves a defined, empty result.
  vyr::light::db_empty_envelope(envelope);
  vyr::light::db_empty_envelope(zm);
  VYRWCHAR owner[TD_OWNER_LEN + 1] = {}, name[TD_TABLE_LEN + 1] = {};
  // user serves as the default database for an unqualified table; without it the current user
  // does.
  if (int rc = db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, name))
    return TD_EXIT(inst, rc);
  for (const VYRWCHAR* n : {static_cast<const VYRWCHAR*>(owner), static_cast<const VYRWCHAR*>(name), column})
    if (int rc = light_check_sql_name(n)) return TD_EXIT(inst, rc);
  const std::u16string c = column;
  // The order of the aggregates is the order of the envelope: minimum X, minimum Y, maximum X,
  // maximum Y.
  const std::u16string sql = u" SELECT MIN(" + c + u".ST_MBR_Xmin()),         MIN(" + c +
                             u".ST_MBR_Ymin()),         MAX(" + c + u".ST_MBR_Xmax()),         MAX(" + c +
                             u".ST_MBR_Ymax())  FROM " + owner + u"." + name + u"  WHERE " + c +
                             u" IS NOT NULL AND " + c + u".ST_IsEmpty() = 0 ";
  double values[4] = {};
  SQLLEN indicators[4] = {};
  int rc = vyr::light::db_probe_doubles(inst, sql.c_str(), values, indicators, 4);
  if (rc == QO_NO_MORE_ROWS) return TD_EXIT(inst, 0);
  if (rc != 0) return TD_EXIT(inst, rc);
  // An aggregate without GROUP BY returns a row even when nothing matches, with NULL in all four
  // columns. Skipping NULLs keeps the empty envelope instead of overwriting it with zeros.
  for (int i = 0; i < 4; ++i)
    if (indicators[i] != SQL_NULL_DATA) envelope[i] = values[i];
  return TD_EXIT(inst, 0);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
