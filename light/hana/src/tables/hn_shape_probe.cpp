// What a geometry column holds, asked of the data itself: one sampled row gives the
// shape type and SRID of a column, or its shape-type flags; an aggregate gives its
// extent. HANA has no 3D probe, and its planar 1000004326 is reported as 4326.
#include <string>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "catalog/hn_sref.h"
#include "stream/hn_columns.h"
#include "tables/hn_table.h"
#include "vyr/common/layer_cache.h"
#include "vyr/light/odbc/light_shape_type.h"
#include "vyr/light/odbc/names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/shape_type_answers.h"

#define HN_FAMILY "dbtable_io"

namespace vyr::hana {

namespace probe {

// The flags of a column without a single non-empty geometry: any kind may come.
constexpr int32_t kAnyKind = 0x4001f;

// "CASE <column>.ST_GeometryType() WHEN 'ST_POINT' THEN .. ELSE .. END" with the values of
// the six kinds and of anything else.
std::u16string type_case(const std::u16string& column, const int32_t (&values)[7]) {
  // The order is that of the first six entries in the value arrays; the seventh value goes to
  // ELSE. Changing the order here means changing kShapeTypes and kShapeFlags too.
  static const char* const names[] = {"ST_POINT", "ST_LINESTRING", "ST_POLYGON",
                                      "ST_MULTIPOINT", "ST_MULTILINESTRING", "ST_MULTIPOLYGON"};
  // The pads bring the quoted names to one width, so that the THEN words line up: 8 letters and 11
  // blanks for ST_POINT, 18 and 1 for ST_MULTILINESTRING.
  static const char* const pads[] = {"           ", "      ", "         ", "      ", " ", "    "};
  std::string out;
  for (int i = 0; i < 6; ++i) out += "    WHEN '" + std::string(names[i]) + "'" + pads[i] + "THEN " + std::to_string(values[i]);
  out += "    ELSE " + std::to_string(values[6]) + "    END ";
  // Widening byte by byte is right only because the text built above is plain ASCII; the column
  // name is already wide and is joined as it is.
  return u"CASE " + column + u".ST_GeometryType()" + std::u16string(out.begin(), out.end());
}

std::u16string sampled(const std::u16string& column) {
  // Begins with blanks because it is appended straight after a table name or a closing "ql". NULL
  // and empty geometries are left out, so a sampled row has a real shape.
  return u"  WHERE " + column + u" IS NOT NULL AND        " + column + u".ST_IsEmpty() = 0";
}

void empty_envelope(double* e) { vyr::common::db_envelope_set_empty(e); }

constexpr int32_t kShapeTypes[7] = {1, 2, 8, 257, 258, 264, 0};
// The first three flags are the shape types doubled (1, 2, 8 become 2, 4, 16); the multi kinds add
// 0x40000 to the flag of their single kind, so a multipolygon gives 0x40000 + 0x10 = 0x40010.
constexpr int32_t kShapeFlags[7] = {2, 4, 16, 0x40002, 0x40004, 0x40010, 1};

// Names are written into the statement text, where a parameter marker cannot stand for them, so
// they are checked before the text is built. The first refusal ends the loop and its code is
// returned.
int check(std::initializer_list<const VYRWCHAR*> names) {
  for (const VYRWCHAR* n : names)
    if (int rc = light_check_sql_name(n)) return rc;
  return 0;
}

}  // namespace probe

int S_table_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  *shape_type = *srid = *dimension = 0;
  if (int rc = probe::check({owner, table, column})) return rc;
  const std::u16string c = column;
  HnQuery q(inst, u" SELECT TOP 1   " + probe::type_case(c, probe::kShapeTypes) + u",    " + c + u".ST_SRID()  FROM " +
                      owner + u"." + table + probe::sampled(c));
  // The result of execute can be dropped here: a failure is kept in the query and comes back from
  // fetch.
  q.define(SQL_C_SLONG, shape_type, sizeof *shape_type).define(SQL_C_SLONG, srid, sizeof *srid).execute();
  int rc = q.fetch();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return q.fail();
  // Both outputs go to the catalogue lookup, so a sampled row with SRID 0 may also have its shape
  // type replaced.
  if (rc == QO_NO_MORE_ROWS || *srid <= 0) {
    // Nothing to sample, or a value without a system: what the catalogue registers.
    S_get_srid_from_geom_cols(inst, owner, table, column, shape_type, srid);
    // The lookup's return code is not used, and its diagnostic is cleared so that a call returning
    // 0 leaves no error behind.
    vyr_xerr_clear(&inst->common.xerr);
  }
  *srid = db_srid_from_dbms(*srid);
  return 0;
}

int db_table_get_spatial_col_eflags(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* flags) {
  *flags = 0;
  if (int rc = probe::check({owner, table, column})) return rc;
  const std::u16string c = column;
  HnQuery q(inst, u" SELECT TOP 1    " + probe::type_case(c, probe::kShapeFlags) + u" FROM " + owner + u"." + table +
                      probe::sampled(c));
  q.define(SQL_C_SLONG, flags, sizeof *flags).execute();
  int rc = q.fetch();
  // A table without a usable geometry is an answer, not an error.
  if (rc == QO_NO_MORE_ROWS) {
    *flags = probe::kAnyKind;
    return 0;
  }
  return rc == 0 ? 0 : q.fail();
}

// Shape type and SRID of a query's geometry column from one sampled value: 0 and -999
// without one. The client's query stands inside the probe, so it must be one expression.
int S_query_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* query, const VYRWCHAR* column,
                                 int32_t* shape_type, int32_t* srid) {
  *shape_type = 0, *srid = kNoSrid;
  if (int rc = light_check_sql_name(column)) return rc;
  if (!light_sql_is_one_expression(query)) return QO_INVALID_PARAM_VALUE;
  // The prefix is the alias given to the client's query below, so the column is looked up in that
  // query's result.
  const std::u16string c = u"ql." + vyr::core::wstr(column);
  HnQuery q(inst, u" SELECT TOP 1   " + probe::type_case(c, probe::kShapeTypes) + u",    " + c + u".ST_SRID()  FROM ( " +
                      query + u" ) ql" + probe::sampled(c));
  // The row is read into locals, so the caller's outputs keep 0 and kNoSrid unless a whole row
  // arrives.
  int32_t type = 0, found = 0;
  q.define(SQL_C_SLONG, &type, sizeof type).define(SQL_C_SLONG, &found, sizeof found).execute();
  int rc = q.fetch();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return q.fail();
  *shape_type = type;
  *srid = db_srid_from_dbms(found);
  return 0;
}

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  // The shared routine of the light family does the work; HANA supplies its value for no SRID, its
  // name parser and its sampling function.
  const vyr::light::TableShapeProbe probe{kNoSrid, db_parse_table_name, S_table_get_shape_properties};
  return HN_EXIT(inst, vyr::light::db_table_shape_type_with(inst, user, table, column, shape_type, srid, cs_kind,
                                                            shape_flags, index_dims, envelope, envelope2, probe));
}

int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t, int32_t, double* envelope, double* zm) {
  if (!inst || !table || !column || !envelope) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Emptied before the first step that can fail, so a refused name, a DBMS error or a table
  // without geometries leaves an empty envelope.
  probe::empty_envelope(envelope);
  probe::empty_envelope(zm);
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, name))
    return HN_EXIT(inst, rc);
  if (int rc = probe::check({owner, name, column})) return HN_EXIT(inst, rc);
  const std::u16string c = column;
  HnQuery q(inst, u" SELECT MIN(" + c + u".ST_XMIN()),         MIN(" + c + u".ST_YMIN()),         MAX(" + c +
                      u".ST_XMAX()),         MAX(" + c + u".ST_YMAX())  FROM " + owner + u"." + name +
                      probe::sampled(c));
  double values[4] = {};
  SQLLEN indicators[4] = {};
  for (int i = 0; i < 4; ++i) q.define(SQL_C_DOUBLE, &values[i], sizeof(double), &indicators[i]);
  q.execute();
  int rc = q.fetch();
  if (rc == QO_NO_MORE_ROWS) return HN_EXIT(inst, 0);
  if (rc != 0) return HN_EXIT(inst, q.fail());
  // An aggregate over no rows still returns one row, with NULL in its columns. The indicators tell
  // that apart from real bounds, and a NULL leaves its side of the envelope empty.
  for (int i = 0; i < 4; ++i)
    if (indicators[i] != SQL_NULL_DATA) envelope[i] = values[i];
  return HN_EXIT(inst, 0);
}

int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* srid, int32_t* storage_kind, int32_t* coordref_id,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  if (!inst || !sql || !count || !definitions || !srid || !storage_kind || !coordref_id || !shape_flags || !coordref)
    return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  constexpr int32_t kDefaultReference = -998;
  *count = 0, *definitions = nullptr;
  *srid = kNoSrid, *storage_kind = 0, *coordref_id = kDefaultReference, *shape_flags = 0;
  // Used where no reference can be named: the caller gets the default reference marked -998,
  // together with the given code, which may be 0.
  auto unknown_reference = [&](int rc) {
    db_coordref_set_default(coordref);
    coordref->srid = kDefaultReference;
    return HN_EXIT(inst, rc);
  };
  // The query stands inside the probe: it must be one expression before anything runs.
  if (!light_sql_is_one_expression(sql)) return HN_EXIT(inst, QO_INVALID_PARAM_VALUE);
  int rc = db_describe_sql_stmt(inst, sql, count, definitions);
  if (rc != 0) return HN_EXIT(inst, rc);
  int shapes = 0;
  const VYRWCHAR* column = nullptr;
  // The loop does not stop at the first geometry column, since a second one must be noticed and
  // refused. The column descriptions stay with the caller even then.
  for (int16_t i = 0; i < *count; ++i) {
    if ((*definitions)[i].type != DB_CT_SHAPE) continue;
    ++shapes;
    // This points into the descriptions, which must therefore outlive the probe below.
    column = (*definitions)[i].name;
    *storage_kind = HN_STORAGE_ST_GEOMETRY;
  }
  if (shapes == 0) return unknown_reference(QO_NO_SPATIAL_COLUMN);
  if (shapes > 1) return unknown_reference(QO_MULTIPLE_SPATIAL_COLUMNS);
  int32_t shape_type = 0, found = kNoSrid;
  rc = S_query_get_shape_properties(inst, sql, column, &shape_type, &found);
  if (rc != 0) return HN_EXIT(inst, rc);
  // No dimension probe: the flags stay 0.
  *srid = found;
  // A query without a geometry to sample succeeds, with the default reference.
  if (found == kNoSrid) return unknown_reference(0);
  rc = db_lookup_srid(inst, found, coordref);
  // Set only after a successful lookup; otherwise it stays -998 although the SRID is already
  // delivered.
  if (rc == 0) *coordref_id = found;
  return HN_EXIT(inst, rc);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
