// What a Netezza geometry column holds, asked of the data through Netezza's spatial
// functions: one sampled row gives the shape type, SRID and dimension of a table's or a
// query's column, or the shape-type flags of a column; aggregates give its extent with
// the z and m ranges.
#include <string>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_sref.h"
#include "stream/nz_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_probe.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/common/shape_type_answers.h"

// Builds SELECT statements around Netezza's ST_ functions and reads the answers back as plain
// numbers. Names and queries go into the SQL as text rather than as bound values, so they are
// checked before a statement is put together. The type probes share one sampling clause that
// yields at most one row, and each has its own answer for a column with nothing to sample. The
// extent probe instead aggregates over the whole table. The exported functions prepare the
// outputs, split the names and hand over to these helpers.
#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace {

// Marks an SRID that was not found. It is preset before the catalogue lookup, so finding it
// unchanged afterwards means that no row gave one.
constexpr int32_t kNoSrid = -999;
// Reported for a table column that has neither a sample nor a registered SRID.
constexpr int32_t kDefaultSrid = -998;
// This table and the next go to the same helper, so their entries must keep the same order.
// Entries four to six repeat the first three with one bit added: 257 is 256 + 1 here, and 0x40002
// is 0x40000 + 2 below.
constexpr int32_t kShapeTypes[7] = {1, 2, 8, 257, 258, 264, 0};
constexpr int32_t kShapeFlags[7] = {2, 4, 16, 0x40002, 0x40004, 0x40010, 1};
// The same bits as the decimal literals in properties_select: 0x10000 is 65536 and 0x80000 is
// 524288.
constexpr int32_t kThreeD = 0x10000, kMeasured = 0x80000;

// The type, SRID and dimension columns of a sampled geometry `g` ("COL" or "ql.COL").
std::u16string properties_select(const std::u16string& g) {
  // The two dimension cases can be added because their bits do not overlap: a geometry with both z
  // and m gives 65536 + 524288 = 589824. The helper's text must bring the END of the first CASE
  // itself, as only the bracket follows it.
  return u" SELECT    ( CASE ST_GeometryType ( " + g + u" )" + vyr::light::db_geometry_type_whens(true, kShapeTypes, u"      ") +
         u") AS kx_type ,    ST_SRID ( " + g + u" ) AS qo_srid ,    ( CASE ST_Is3D ( " + g +
         u" )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE ST_IsMeasured ( " + g +
         u" )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims ";
}

std::u16string sampled(const std::u16string& from, const std::u16string& g) {
  // Null and empty geometries are left out, as they would hide the type of the others. Without an
  // ORDER BY the DBMS picks the row, so a column of mixed types is described by whichever geometry
  // comes first.
  return u" FROM " + from + u"  WHERE " + g + u" IS NOT NULL  AND NOT ST_IsEmpty ( " + g + u" )  LIMIT 1 ";
}

int names_ok(const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column) {
  // Stops at the first name refused and returns its code. Callers run this before they join the
  // names into a statement.
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return rc;
  return 0;
}

// Fixes db_describe_select as the last argument, which gives the function the shape that the query
// probe expects.
int describe_statement(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                       int32_t** buffer_lengths, int32_t** c_types) {
  return vyr::light::db_describe_sql_stmt_with(inst, sql, count, columns, buffer_lengths, c_types, db_describe_select);
}

}  // namespace

// The outputs are zeroed before the checks, so they hold defined values on failure too. For a
// table without rows whose column is registered with SRID 4326, the answer is type 0, SRID 4326,
// dimension 0 and success.
int S_table_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  *shape_type = *srid = *dimension = 0;
  if (int rc = names_ok(owner, table, column)) return rc;
  const std::u16string g = column;
  const std::u16string sql = properties_select(g) + sampled(std::u16string(owner) + u"." + table, g);
  int32_t values[3] = {0, 0, 0};
  int rc = vyr::light::db_probe_ints(inst, sql.c_str(), values, 3);
  if (rc == QO_NO_MORE_ROWS) {
    // Nothing to sample: the SRID the catalogue registers, else the default one.
    int32_t registered = kNoSrid;
    if (int grc = S_get_srid_from_geom_cols(inst, owner, table, column, &registered)) return grc;
    *srid = registered == kNoSrid ? kDefaultSrid : registered;
    return 0;
  }
  if (rc != 0) return rc;
  *shape_type = values[0], *srid = values[1], *dimension = values[2];
  return 0;
}

// A query has no catalogue row to fall back on, so with nothing to sample the SRID stays -999 and
// the call still succeeds.
int S_query_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* query, const VYRWCHAR* column,
                                 int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  *shape_type = 0, *srid = kNoSrid, *dimension = 0;
  if (int rc = light_check_sql_name(column)) return rc;
  // The client's query is put inside another statement: it must stay one expression.
  if (!light_sql_is_one_expression(query)) return QO_INVALID_PARAM_VALUE;
  // The query becomes a subselect under the alias ql, and the column is qualified with that alias.
  const std::u16string g = u"ql." + std::u16string(column);
  const std::u16string sql = properties_select(g) + sampled(u"( " + std::u16string(query) + u" ) ql", g);
  int32_t values[3] = {0, 0, 0};
  int rc = vyr::light::db_probe_ints(inst, sql.c_str(), values, 3);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  *shape_type = values[0], *srid = values[1], *dimension = values[2];
  return 0;
}

// The position is used as an index without a check, so it must lie below column_count. Owner,
// table and column name are read from the record, which must hold them by then.
int S_table_get_spatial_col_eflags(DB_INSTANCE* inst, int32_t position, DB_TABLE_METADATA* metadata) {
  DB_COLUMN_METADATA& c = metadata->columns[position];
  if (int rc = names_ok(metadata->owner, metadata->table_name, c.name)) return rc;
  const std::u16string g = c.name;
  const std::u16string sql = u" SELECT    CASE ST_GeometryType ( " + g + u" )" +
                             vyr::light::db_geometry_type_whens(true, kShapeFlags, u"    ") + u",    ST_Is3D ( " + g +
                             u" ) ,    ST_IsMeasured ( " + g + u" ) " +
                             sampled(std::u16string(metadata->owner) + u"." + metadata->table_name, g);
  int32_t values[3] = {0, 0, 0};
  int rc = vyr::light::db_probe_ints(inst, sql.c_str(), values, 3);
  if (rc == QO_NO_MORE_ROWS) {
    // No sample is no error: the column gets 1, the same value that ends kShapeFlags.
    c.shape_flags = 1;
    return 0;
  }
  if (rc != 0) return rc;
  // The answers of ST_Is3D and ST_IsMeasured count as yes when non-zero. Values of 0x40004, 1 and
  // 0 give 0x50004.
  c.shape_flags = values[0] | (values[1] ? kThreeD : 0) | (values[2] ? kMeasured : 0);
  return 0;
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  if (!inst || !table || !column || !shape_type || !srid || !shape_flags) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // These four outputs are answered up front and the probe below does not touch them.
  vyr::common::db_shape_type_reserved_answers(cs_kind, index_dims, envelope, envelope2);
  // user.table.column, split again: the table's owner defaults to the user.
  const std::u16string joined = std::u16string(user ? user : inst->current_user) + u"." + table + u"." + column;
  VYRWCHAR owner[NZ_OWNER_LEN] = {}, name[NZ_TABLE_LEN] = {}, col[260] = {};
  if (int rc = db_parse_column_name(inst, joined.c_str(), inst->current_user, nullptr, owner, name, col))
    return NZ_EXIT(inst, rc);
  // The dimension of the sample is what the caller receives as shape_flags: 65536 for a geometry
  // with z but no m.
  return NZ_EXIT(inst, S_table_get_shape_properties(inst, owner, name, col, shape_type, srid, shape_flags));
}

int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM* /*stream*/, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* srid, int32_t* storage_kind, int32_t* coordref_id,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  // Bundles what is particular to Netezza, namely the storage kind, the describe step, the
  // sampling and the SRID lookup. The shared routine does the rest; the stream argument is not
  // used.
  const vyr::light::QueryShapeProbe probe{NZ_STORAGE_ST_GEOMETRY, describe_statement, S_query_get_shape_properties,
                                          db_lookup_srid};
  return NZ_EXIT(inst, vyr::light::db_query_shape_type_with(inst, sql, count, definitions, srid, storage_kind,
                                                            coordref_id, shape_flags, coordref, probe));
}

int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t /*unused1*/, int32_t /*unused2*/, double* envelope,
                                double* zm) {
  if (!inst || !table || !column || !envelope) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // Set before the names are split, so a table without usable geometries, or a later failure,
  // leaves an empty extent behind.
  vyr::light::db_empty_envelope(envelope);
  vyr::light::db_empty_envelope(zm);
  VYRWCHAR owner[NZ_OWNER_LEN] = {}, name[NZ_TABLE_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, name))
    return NZ_EXIT(inst, rc);
  // The column comes straight from the caller and has not been through the split, so it is checked
  // together with the two parts.
  if (int rc = names_ok(owner, name, column)) return NZ_EXIT(inst, rc);
  const std::u16string c = column;
  const char16_t* const aggregates[8] = {u"MIN(ST_MinX(", u"MIN(ST_MinY(", u"MAX(ST_MaxX(", u"MAX(ST_MaxY(",
                                         u"MIN(ST_MinZ(", u"MAX(ST_MaxZ(", u"MIN(ST_MinM(", u"MAX(ST_MaxM("};
  std::u16string sql = u" SELECT ";
  // Each aggregate opens two brackets, which the closing pair ends: MIN(ST_MinX(SHAPE)).
  for (int i = 0; i < 8; ++i) sql += (i ? u",         " : u"") + std::u16string(aggregates[i]) + c + u"))";
  sql += u"  FROM " + std::u16string(owner) + u"." + name + u"  WHERE ST_NumPoints(" + c + u") != 0 ";
  double values[8] = {};
  SQLLEN indicators[8] = {};
  // An aggregate without GROUP BY gives a row even when no geometry matches, with nulls in it. The
  // indicators tell those nulls from a real 0, and a null leaves its slot empty.
  int rc = vyr::light::db_probe_doubles(inst, sql.c_str(), values, indicators, 8);
  if (rc == QO_NO_MORE_ROWS) return NZ_EXIT(inst, 0);
  if (rc != 0) return NZ_EXIT(inst, rc);
  for (int i = 0; i < 4; ++i)
    if (indicators[i] != SQL_NULL_DATA) envelope[i] = values[i];
  // Minimum z and m, then maximum z and m.
  const int zm_from[4] = {4, 6, 5, 7};
  // The statement lists minimum and maximum z before those of m, so the order is changed here:
  // zm[1] takes values[6], the minimum m, and zm[2] takes values[5], the maximum z. A null zm
  // skips the loop.
  for (int i = 0; zm && i < 4; ++i)
    if (indicators[zm_from[i]] != SQL_NULL_DATA) zm[i] = values[zm_from[i]];
  return NZ_EXIT(inst, 0);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
