// Geometry type, srid and dimensions of a spatial column, read from its first non-null
// shape or from the catalogue of its kind (PostGIS geometry_columns, or the engine's
// geometry-columns table for ST_Geometry). Names reach the SQL checked and quoted;
// catalogue look-ups bind them.
#include <strings.h>

#include <cstring>
#include <string>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layers.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

struct NameMask {
  const char* name;
  int32_t code;
};

// db_geometry_type_name_to_mask scans this table and compares whole names without regard to case,
// so each spelling needs a row of its own. PostGIS's ST_GeometryType answers ST_Point where its
// catalogue says POINT, hence the pairs with and without the prefix. A name that has no row, such
// as the catalogue's generic GEOMETRY, comes out as 0.
constexpr NameMask kTypeNames[] = {
    {"st_point", PG_SHAPE_POINT},           {"point", PG_SHAPE_POINT},
    {"st_multipoint", PG_SHAPE_MULTIPOINT}, {"multipoint", PG_SHAPE_MULTIPOINT},
    {"st_linestring", PG_SHAPE_LINE},       {"linestring", PG_SHAPE_LINE},
    {"line", PG_SHAPE_LINE},                {"st_multilinestring", PG_SHAPE_MULTILINE},
    {"multilinestring", PG_SHAPE_MULTILINE}, {"multiline", PG_SHAPE_MULTILINE},
    {"st_polygon", PG_SHAPE_POLYGON},       {"polygon", PG_SHAPE_POLYGON},
    {"st_multipolygon", PG_SHAPE_MULTIPOLYGON}, {"multipolygon", PG_SHAPE_MULTIPOLYGON},
    // PostGIS catalogues a measured column's type with a trailing M; its measures are
    // read from the column's dimensions.
    {"pointm", PG_SHAPE_POINT},             {"multipointm", PG_SHAPE_MULTIPOINT},
    {"linestringm", PG_SHAPE_LINE},         {"multilinestringm", PG_SHAPE_MULTILINE},
    {"polygonm", PG_SHAPE_POLYGON},         {"multipolygonm", PG_SHAPE_MULTIPOLYGON},
};

// Integer geometry types of the engine's geometry-columns table.
int32_t catalogue_code_to_shape(int32_t code) {
  // Just these odd codes are mapped; another value gives 0, which callers read as "type not known"
  // and not as an error. Code 9, for example, becomes PG_SHAPE_MULTILINE, while 2 becomes 0.
  switch (code) {
    case 1: return PG_SHAPE_POINT;
    case 3: return PG_SHAPE_LINE;
    case 5: return PG_SHAPE_POLYGON;
    case 7: return PG_SHAPE_MULTIPOINT;
    case 9: return PG_SHAPE_MULTILINE;
    case 11: return PG_SHAPE_MULTIPOLYGON;
    default: return 0;
  }
}

// Folds ASCII letters alone, so the result does not depend on the locale and other characters pass
// unchanged. A null name becomes an empty string.
std::u16string lower_shape_name(const VYRWCHAR* s) {
  std::u16string out(s ? s : u"");
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

// Zeroed buffers for the parts of a parsed table name. Their sizes must stay the ones
// db_parse_table_name writes to, since split hands the arrays over without a length.
struct TableParts {
  VYRWCHAR database[PG_DB_PART_LEN] = {};
  VYRWCHAR owner[PG_OWNER_PART_LEN] = {};
  VYRWCHAR table[PG_TABLE_PART_LEN] = {};
};

// Offers the instance's own user name as the default owner for a name that carries none.
int split(DB_INSTANCE* inst, const VYRWCHAR* name, TableParts* p) {
  return db_parse_table_name(inst, name, inst->user_name, p->database, p->owner, p->table);
}

// owner.table and the column, each checked and quoted.
int column_sql_names(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                     std::string* qtable, std::string* qcol) {
  // qtable may already be filled when the column is then refused, so the outputs count only when
  // the result is 0.
  if (int rc = db_layer_qualified(inst, owner, table, qtable)) return rc;
  return db_layer_ident(inst, column, qcol);
}

// The schema is looked up once for each instance: a non-empty postgis_schema ends the call at
// once. Callers read inst->postgis_schema straight after a 0 and rely on the look-up having stored
// it there.
int ensure_postgis_schema(DB_INSTANCE* inst) {
  if (inst->postgis_schema[0]) return 0;
  return db_get_postgis_schema(inst);
}

// First row's smallint of a text without parameters; -4 when there is no row.
int select_small(DB_INSTANCE* inst, const std::string& sql, int16_t* out, int* ind) {
  // executeImmediate leaves the first row current, so the value is read without a fetch. An empty
  // result arrives as its return code, which lets callers tell "no row" from a null value,
  // reported through ind.
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  int rc = cur.executeImmediate(inst, nullptr, w.c_str());
  if (rc != 0) return rc;
  return cur.getShort(1, ind, out);
}

}  // namespace

// Checks the name, folds it to lower case and then quotes it. PostgreSQL folds unquoted names to
// lower case but takes quoted ones literally, so without the folding a table created as Parcels
// would be sought as "Parcels" and missed. The output is not touched when the check fails.
int db_layer_ident(DB_INSTANCE* inst, const VYRWCHAR* part, std::string* out) {
  if (int rc = db_check_table_name(inst, part)) return rc;
  std::string s;
  s = vyr::core::narrow(lower_shape_name(part).c_str());
  *out = db_quote_identifier(s);
  return 0;
}

// Quotes the two parts separately and joins them with a bare dot; quoting the joined text would
// make one identifier out of schema and table. The output is written after both parts have passed.
int db_layer_qualified(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, std::string* out) {
  std::string o, t;
  if (int rc = db_layer_ident(inst, owner, &o)) return rc;
  if (int rc = db_layer_ident(inst, table, &t)) return rc;
  *out = o + "." + t;
  return 0;
}

// The three numbers must each be known as well as large enough: {2, 0, 0} passes, {1, 5, 8} fails
// on the first, and {2, -1, 0} fails because a negative part counts as not known.
bool db_postgis_2_or_later(DB_INSTANCE* inst) {
  return inst->postgis_version[0] >= 2 && inst->postgis_version[1] >= 0 && inst->postgis_version[2] >= 0;
}

// Null and unknown names both give 0, the same value the callers start from.
int32_t db_geometry_type_name_to_mask(const char* name) {
  if (!name) return 0;
  for (const NameMask& n : kTypeNames)
    if (strcasecmp(name, n.name) == 0) return n.code;
  return 0;
}

// Turns one shape type into layer bits. A multipart type is its single type plus
// PG_LAYER_MULTIPART, so a multipolygon gives MULTIPART | AREA. Type 0, the answer for a column
// whose type could not be found, gives no bits. Z and m are not part of the result;
// describe_columns adds them from the dimensions.
int32_t db_shape_type_to_flags(int32_t shape_type) {
  switch (shape_type) {
    case PG_SHAPE_POINT: return PG_LAYER_POINT;
    case PG_SHAPE_LINE: return PG_LAYER_LINE;
    case 4:
    case 260: return PG_LAYER_MULTIPART | PG_LAYER_SIMPLE_LINE;
    case PG_SHAPE_POLYGON: return PG_LAYER_AREA;
    case PG_SHAPE_MULTIPOINT: return PG_LAYER_MULTIPART | PG_LAYER_POINT;
    case PG_SHAPE_MULTILINE: return PG_LAYER_MULTIPART | PG_LAYER_LINE;
    case PG_SHAPE_MULTIPOLYGON: return PG_LAYER_MULTIPART | PG_LAYER_AREA;
    default: return 0;
  }
}

// Reads the catalogue row of one column. The outputs are set to "none" first, so a missing row, a
// null field or another kind of column returns 0 with PG_SRID_NONE and type 0. Callers must look
// at the values and not just at the return code.
int db_geometry_columns_get_type_srid(DB_INSTANCE* inst, int32_t kind, const VYRWCHAR* owner,
                                      const VYRWCHAR* table, const VYRWCHAR* column, int32_t* shape_type,
                                      int32_t* srid) {
  if (!inst || !owner || !table || !column || !shape_type || !srid) return QO_INVALID_POINTER;
  *srid = PG_SRID_NONE;
  *shape_type = 0;
  std::string sql;
  if (kind == PG_KIND_ST_GEOMETRY) {
    VYRWCHAR geocol[PG_OBJECT_NAME_LEN];
    // A table name cannot be a bind parameter, so the engine's catalogue name is made here and
    // joined into the text. The names of the column being looked up are bound.
    if (int rc = db_make_geocol_table_name(inst, geocol)) return rc;
    std::string name;
    name = vyr::core::narrow(geocol);
    sql = "SELECT SRID, GEOMETRY_TYPE FROM " + name +
          " where f_table_owner = lower($1) and f_table_name = lower($2) and f_geometry_column = lower($3)";
  } else if (kind == PG_KIND_POSTGIS) {
    sql = "SELECT SRID, TYPE FROM public.GEOMETRY_COLUMNS where f_table_schema = lower($1) and "
          "f_table_name = lower($2) and f_geometry_column = lower($3)";
  } else {
    return 0;
  }
  // Drops error details left by an earlier statement, so that whatever is found there afterwards
  // belongs to this look-up.
  vyr_xerr_clear(&inst->common.xerr);
  // One entry for each placeholder, in bind order: owner, table, column. The order must match the
  // setWString calls below.
  const PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 320}, {PG_CT_STRING, 64}};
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), 3, defs);
  // The first bind that fails ends the chain and returns, so the statement cannot run with a
  // parameter unset. A failed prepare skips the binds and the execution and goes on to the checks
  // below, where a missing column is still read as "nothing catalogued".
  if (rc == 0 && ((rc = cur.setWString(1, 0, owner)) || (rc = cur.setWString(2, 0, table)) ||
                  (rc = cur.setWString(3, 0, column))))
    return rc;
  if (rc == 0) rc = cur.execute();
  if (rc == QO_COLUMN_NOEXIST || rc == QO_NO_MORE_ROWS) return 0;  // nothing catalogued
  if (rc != 0) return rc;
  int ind = 0;
  int32_t v = 0;
  cur.getInt(1, &ind, &v);
  // A null srid leaves PG_SRID_NONE in place.
  if (!ind) *srid = v;
  if (kind == PG_KIND_ST_GEOMETRY) {
    int32_t code = 0;
    cur.getInt(2, &ind, &code);
    *shape_type = ind ? 0 : catalogue_code_to_shape(code);
  } else {
    char type[128] = {};
    // PostGIS catalogues the type as text, not as a number. MULTIPOLYGONM, for instance, gives
    // PG_SHAPE_MULTIPOLYGON; a null leaves the type at 0.
    cur.getString(2, &ind, type, sizeof type);
    if (!ind) *shape_type = db_geometry_type_name_to_mask(type);
  }
  return 0;
}

// Asks the data first and the catalogue second, so a stored shape outweighs what the catalogue
// declares. The column name is checked and quoted here, and goes unquoted to the catalogue query,
// which binds it.
int db_column_get_geometry_type_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                     const VYRWCHAR* column, int32_t kind, int32_t* shape_type,
                                     int32_t* srid) {
  if (!inst || !owner || !table || !column || !shape_type || !srid) return QO_INVALID_POINTER;
  *srid = PG_SRID_NONE;
  *shape_type = 0;
  if (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS) return 0;
  std::string qt, qc;
  if (int rc = column_sql_names(inst, owner, table, column, &qt, &qc)) return rc;
  // PostGIS's functions by its schema, whatever the search path puts first.
  std::string g;
  // For ST_Geometry the prefix stays empty and the functions are found through the search path.
  if (kind == PG_KIND_POSTGIS) {
    if (int rc = ensure_postgis_schema(inst)) return rc;
    g = db_utf8(inst->postgis_schema) + ".";
  }
  // One row stands for the whole column. In a column of mixed types the answer is the type of
  // whichever shape the server returns first, since the query sets no order.
  std::string sql = "SELECT " + g + "ST_GEOMETRYTYPE(" + qc + "), " + g + "ST_SRID(" + qc + ") FROM " + qt + " where " +
                    qc + " is not null limit 1";
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  int rc = cur.executeImmediate(inst, nullptr, w.c_str());
  if (rc == 0) {
    char type[128] = {};
    int tind = 0, sind = 0;
    int32_t s = 0;
    cur.getString(1, &tind, type, sizeof type);
    cur.getInt(2, &sind, &s);
    if (!sind) *srid = s;
    if (!(tind && sind)) *shape_type = db_geometry_type_name_to_mask(type);
    return 0;
  }
  // An empty result is the one case that moves on to the catalogue. Other failures, such as a
  // missing table, go back to the caller so that a catalogue answer cannot hide them.
  if (rc != QO_NO_MORE_ROWS) return rc;
  // No shape yet: the catalogue of the column's kind. The schema stands for the owning
  // user, as every table of this back-end lives in its owner's schema.
  return db_geometry_columns_get_type_srid(inst, kind, owner, table, column, shape_type, srid);
}

// Splits the table name, finds the shape type and translates it to layer bits. On failure the
// flags are left as the caller had them.
int db_column_get_shape_flags(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t kind,
                              int32_t* flags) {
  if (!inst || !table || !column || !flags) return QO_INVALID_POINTER;
  TableParts p;
  if (int rc = split(inst, table, &p)) return rc;
  std::u16string col = lower_shape_name(column);
  int32_t type = 0, srid = 0;
  if (int rc = db_column_get_geometry_type_srid(inst, p.owner, p.table, col.c_str(), kind, &type, &srid)) return rc;
  *flags = db_shape_type_to_flags(type);
  return 0;
}

// Works out the dimensions from one stored shape. The outputs are exclusive in this sense: xy is 1
// for plain two-dimensional shapes and 0 as soon as z or m is present. A column without a usable
// shape returns 0 with all three at 0.
int db_geometry_get_data_dimensions(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t kind, int32_t* xy, int32_t* z, int32_t* m) {
  if (!inst || !table || !column || !xy || !z || !m) return QO_INVALID_POINTER;
  *xy = *z = *m = 0;
  vyr_xerr_clear(&inst->common.xerr);
  TableParts p;
  if (int rc = split(inst, table, &p)) return rc;
  std::string qt, qc;
  if (int rc = column_sql_names(inst, p.owner, p.table, column, &qt, &qc)) return rc;
  std::string sql;
  if (kind == PG_KIND_POSTGIS) {
    if (int rc = ensure_postgis_schema(inst)) return rc;
    // The cast to smallint matches getShort, through which select_small reads the value.
    sql = "SELECT " + db_utf8(inst->postgis_schema) + ".ST_Zmflag(" + qc + ")::smallint FROM " + qt + " WHERE " + qc + " is Not Null Limit 1 ";
  } else {
    // Three coordinates can mean xyz or xym, so the inner query splits that case: 5 for a measured
    // shape, 3 for one with z. The outer query passes 2 and 4 through. An xym shape thus yields 5
    // and sets m alone, while 4 sets z and m. Empty shapes are passed over in both queries.
    std::string sub = "(Select Case ST_IsMeasured(" + qc + ") When True Then 5::smallint Else 3::smallint End From " +
                      qt + " Where " + qc + " is Not Null and ST_IsEmpty(" + qc + ") = False Limit 1)";
    sql = "Select Case ST_CoordDim(" + qc + ")::smallint When 3 Then " + sub + " Else ST_CoordDim(" + qc +
          ")::smallint End From " + qt + " Where " + qc + " is Not Null and ST_IsEmpty(" + qc +
          ") = False Limit 1 ";
  }
  int16_t v = 0;
  int ind = 0;
  int rc = select_small(inst, sql, &v, &ind);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  if (kind == PG_KIND_POSTGIS) {
    // ST_Zmflag: 0 plain, 1 measures, 2 z, 3 both.
    *xy = v == 0;
    *m = v == 1 || v == 3;
    *z = v == 2 || v == 3;
  } else {
    *xy = v == 2;
    *z = v == 3 || v == 4;
    *m = v == 4 || v == 5;
  }
  return 0;
}

// Asks the catalogue first and reads the data where the catalogue has no row or cannot decide.
// This is the reverse of db_column_get_geometry_type_srid, which begins with the data.
int db_geometry_get_dimensions(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t kind,
                               int32_t* xy, int32_t* z, int32_t* m) {
  if (!inst || !table || !column || !xy || !z || !m) return QO_INVALID_POINTER;
  *xy = *z = *m = 0;
  vyr_xerr_clear(&inst->common.xerr);
  TableParts p;
  if (int rc = split(inst, table, &p)) return rc;
  std::string catalogue;
  if (kind == PG_KIND_POSTGIS) {
    if (int rc = ensure_postgis_schema(inst)) return rc;
    std::string schema;
    schema = vyr::core::narrow(inst->postgis_schema);
    catalogue = db_quote_identifier(schema) + ".geometry_columns";
  } else {
    VYRWCHAR geocol[PG_OBJECT_NAME_LEN];
    if (int rc = db_make_geocol_table_name(inst, geocol)) return rc;
    catalogue = vyr::core::narrow(geocol);
  }
  std::u16string sql = from_utf8("SELECT coord_dimension FROM " + catalogue +
                                 " WHERE f_table_schema = lower($1) AND f_table_name = lower($2) AND "
                                 "f_geometry_column = lower($3) ");
  const PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 320}, {PG_CT_STRING, 64}};
  DBCursor cur;
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
  if (rc == 0 && ((rc = cur.setWString(1, 0, p.owner)) || (rc = cur.setWString(2, 0, p.table)) ||
                  (rc = cur.setWString(3, 0, column))))
    return rc;
  if (rc == 0) rc = cur.execute();
  // A column without a catalogue row is measured from its shapes; the outputs pass straight
  // through.
  if (rc == QO_NO_MORE_ROWS) return db_geometry_get_data_dimensions(inst, table, column, kind, xy, z, m);
  if (rc != 0) return 0;  // an unreadable catalogue says nothing
  int ind = 0;
  int32_t dim = 0;
  cur.getInt(1, &ind, &dim);
  if (kind == PG_KIND_POSTGIS) {
    if (dim == 2) {
      *xy = 1;
    } else if (dim == 3) {
      // Three dimensions are z or measures: the data tells which.
      int32_t dxy = 0, dz = 0, dm = 0;
      // Separate variables keep an undecided answer away from the outputs. With coord_dimension 3,
      // a sample with measures gives m = 1 and z = 0; if the query fails or the column holds no
      // shape, both are set, so neither possibility is ruled out.
      int drc = db_geometry_get_data_dimensions(inst, table, column, kind, &dxy, &dz, &dm);
      if (drc != 0 || (!dz && !dm)) {
        *z = *m = 1;
      } else {
        *z = dz, *m = dm;
      }
    } else if (dim == 4) {
      *z = *m = 1;
    }
  } else {
    *xy = dim == 2;
    *z = dim == 3 || dim == 4;
    *m = dim == 4 || dim == 5;
  }
  return 0;
}

int db_geometry_get_zm_flags(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t kind,
                             int32_t* flags) {
  // The other pointers are checked by db_geometry_get_dimensions. It returns before writing
  // anything when one is null, and then z and m are still 0 and no bit is set.
  if (!flags) return QO_INVALID_POINTER;
  int32_t xy = 0, z = 0, m = 0;
  int rc = db_geometry_get_dimensions(inst, table, column, kind, &xy, &z, &m);
  if (z && m)
    *flags = PG_LAYER_HAS_Z | PG_LAYER_HAS_M;
  else if (z)
    *flags |= PG_LAYER_HAS_Z;
  else if (m)
    *flags |= PG_LAYER_HAS_M;
  return rc;
}

}  // namespace vyr::pg
