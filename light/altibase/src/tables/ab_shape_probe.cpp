// What a geometry column holds: the kind its comment records (table creation writes it),
// else the highest kind over the data; the SRID the geometry-columns catalogue registers;
// and the extent of a table's column. A query's SRID is never probed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "catalog/ab_names.h"
#include "catalog/ab_sref.h"
#include "stream/ab_geometry.h"
#include "stream/ab_stream.h"
#include "tables/ab_table.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_probe.h"
#include "vyr/light/odbc/light_shape_type.h"

namespace vyr::altibase {

namespace {

// Stands for "no SRID known": the table lookup reports it when the catalogue table is missing, and
// a query's properties start from it. It differs from 0, which the table lookup gives for a column
// that is not listed.
constexpr int32_t kNoSrid = -999;
// The comment buffer holds one byte more than this and starts zeroed, so a read limited to this
// size leaves a terminator behind it.
constexpr int kCommentBytes = 4000;

// The three markers take owner, table and column in that order, as does kSridSql, so open_names
// can bind either statement.
constexpr const char16_t* kCommentSql =
    u" SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND "
    u"       column_name = UPPER(?)";
constexpr const char16_t* kSridSql =
    u" SELECT srid  FROM GEOMETRY_COLUMNS  WHERE UPPER(f_table_schema) = UPPER(?)  AND UPPER(f_table_name) = "
    u"UPPER(?)  AND UPPER(f_geometry_column) = UPPER(?) ";

// The slots of both arrays follow the CASE branches of kind_probe: point, linestring, polygon,
// their multi forms, then the ELSE value. The ELSE value is the smallest in each array, so under
// MAX an unrecognised kind never hides a recognised one.
constexpr int32_t kShapeTypes[7] = {1, 2, 8, 257, 258, 264, 0};
constexpr int32_t kShapeFlags[7] = {2, 4, 16, 0x40002, 0x40004, 0x40010, 1};

// " SELECT MAX  (CASE GEOMETRYTYPE(c)   WHEN 'POINT' THEN v0 ... ELSE v6   END) FROM <from>
// WHERE <col> IS NOT NULL AND ISEMPTY(<col>) = 0 LIMIT 1".
std::u16string kind_probe(const std::u16string& column, const int32_t (&v)[7], const std::u16string& from,
                          const std::u16string& col) {
  auto n = [](int32_t x) {
    const std::string s = std::to_string(x);
    return std::u16string(s.begin(), s.end());
  };
  // MAX reduces mixed data to one kind: with kShapeTypes, a column of points and multipolygons
  // gives max(1, 264) = 264. Without a qualifying row the aggregate is NULL rather than a number.
  // Names and FROM text are spliced in, not bound, so callers check them first.
  return u" SELECT MAX  (CASE GEOMETRYTYPE(" + column + u")   WHEN 'POINT'           THEN " + n(v[0]) +
         u"   WHEN 'LINESTRING'      THEN " + n(v[1]) + u"   WHEN 'POLYGON'         THEN " + n(v[2]) +
         u"   WHEN 'MULTIPOINT'      THEN " + n(v[3]) + u"   WHEN 'MULTILINESTRING' THEN " + n(v[4]) +
         u"   WHEN 'MULTIPOLYGON'    THEN " + n(v[5]) + u"   ELSE " + n(v[6]) + u"   END) FROM " + from + u" WHERE " +
         col + u" IS NOT NULL AND ISEMPTY(" + col + u") = 0 LIMIT 1";
}

// One integer of a one-row probe: 0 and *found with a value, 0 without a row or a NULL.
int probe_int(DB_INSTANCE* inst, const std::u16string& sql, int32_t* value, bool* found) {
  *found = false;
  int ind = 0;
  int32_t v = 0;
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, &ind, &v);
  // The cursor is closed on success and failure alike, and rc still holds the outcome of the read.
  cursor.close();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  // The comma joins both assignments under the one condition. On NULL or no row *value keeps what
  // the caller put there, so callers set their default beforehand.
  if (rc == 0 && ind != vyr::common::kCursorNull) *value = v, *found = true;
  return 0;
}

// Prepares a query on owner, table and column as wide texts of the given sizes, its one
// column read as `column_type`, and sets the names.
int open_names(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const char16_t* sql, const VYRWCHAR* owner,
               const VYRWCHAR* table, const VYRWCHAR* column, int32_t table_size,
               vyr::common::CursorParam column_type) {
  // The sizes are declared before any value is set: 32 for the owner, and the caller's size for
  // both table and column.
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, table_size},
                                            {DB_CT_NSTRING, table_size}};
  int rc = cursor->prepareWithParams(inst, nullptr, sql, names);
  if (rc == 0) rc = cursor->readColumnsAs(std::span(&column_type, 1));
  // Positions count from 1 and match the marker order of the SQL. The cursor is left prepared but
  // not executed; executing, reading and closing are the caller's part, also when this returns an
  // error.
  if (rc == 0) rc = cursor->setWString(1, 0, owner);
  if (rc == 0) rc = cursor->setWString(2, 0, table);
  if (rc == 0) rc = cursor->setWString(3, 0, column);
  return rc;
}

// Returns the code of the first name that fails. It has to run before the names are joined into
// the text of a kind or extent query, where they are not bound as parameters.
int check_names(const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column) {
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return rc;
  return 0;
}

}  // namespace

// Maps kShapeFlags to kShapeTypes slot by slot, for example 0x40010 to 264. Flag 1, flag 0 and any
// other combination give 0, which callers read as "kind not known". A change to either array has
// to be made here too.
int32_t db_eflags_to_shape_type(int32_t flags) {
  switch (flags) {
    case 2: return 1;
    case 4: return 2;
    case 16: return 8;
    case 0x40002: return 257;
    case 0x40004: return 258;
    case 0x40010: return 264;
    default: return 0;
  }
}

int S_get_geometry_type_comment(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t* flags) {
  *flags = 0;
  char comment[kCommentBytes + 1] = {};
  int ind = 0;
  vyr::odbc::CliCursor cursor;
  // Read whole and cut to the comment's buffer, as a read into it would cut it.
  int rc = open_names(inst, &cursor, kCommentSql, owner, table, column, 226,
                      {DB_CT_STRING, std::max<int32_t>(int32_t(kCommentBytes) - 1, 256)});
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getString(1, &ind, comment, kCommentBytes);
  cursor.close();
  // A column without a comment row is treated like one whose comment is NULL: success, with the
  // flags left at 0.
  if (rc == QO_NO_MORE_ROWS) rc = 0, ind = vyr::common::kCursorNull;
  if (rc != 0) return rc;
  if (ind == vyr::common::kCursorNull) return 0;
  // A blank comment (a column of several kinds) records no kind.
  std::string text(comment);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return 0;
  // Upper-cases ASCII letters only, independent of locale, so "Point  " has become "POINT" by now
  // and matches flag 2.
  for (char& c : text) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  const std::pair<const char*, int32_t> words[] = {{"POINT", 2},           {"LINESTRING", 4},
                                                   {"POLYGON", 16},        {"MULTIPOINT", 0x40002},
                                                   {"MULTILINESTRING", 0x40004}, {"MULTIPOLYGON", 0x40010}};
  // The whole text must equal a word. "POINT Z" or a leading space matches none, since only
  // trailing blanks were removed.
  for (const auto& [word, bits] : words)
    if (text == word) {
      *flags = bits;
      return 0;
    }
  // The flags are still 0 here. Both callers in this file take this code as "nothing recorded" and
  // go on to probe the data, while other errors end their work.
  return QO_GEOMETRY_TYPE_UNKNOWN;
}

int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid) {
  *srid = 0;
  int32_t value = 0;
  vyr::odbc::CliCursor cursor;
  int rc = open_names(inst, &cursor, kSridSql, owner, table, column, 160, {DB_CT_INTEGER, 0});
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, nullptr, &value);
  cursor.close();
  // A missing catalogue table counts as success with -999. This test must come before the general
  // error test below, which would otherwise turn it into a failure.
  if (rc == QO_TABLE_NOEXIST) {
    *srid = kNoSrid;
    return 0;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Every other failure is reported as this one code, so the cursor's own code does not reach the
  // caller.
  if (rc != 0) return QO_DB_IO_ERROR;
  *srid = value;
  return 0;
}

// The build reports no dimension: 0.
int S_table_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  *shape_type = 0, *srid = 0, *dimension = 0;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = check_names(owner, table, column)) return rc;
  int32_t flags = 0;
  int rc = S_get_geometry_type_comment(inst, owner, table, column, &flags);
  // An unrecognised comment is let through and becomes kind 0 below, which leads to the data
  // probe.
  if (rc != 0 && rc != QO_GEOMETRY_TYPE_UNKNOWN) return rc;
  *shape_type = rc == 0 ? db_eflags_to_shape_type(flags) : 0;
  // Zero covers a missing, blank or unrecognised comment. Only then is the column's data scanned,
  // so a recorded kind wins over what the rows hold.
  if (*shape_type == 0) {
    const std::u16string col(column);
    bool found = false;
    // With no non-empty geometry the probe succeeds and the shape type stays 0.
    if ((rc = probe_int(inst, kind_probe(col, kShapeTypes, std::u16string(owner) + u"." + table, col), shape_type,
                        &found)))
      return rc;
  }
  // The kind is already stored when the SRID is looked up, so a failure here returns an error with
  // *shape_type filled in.
  return S_get_srid_from_geom_cols(inst, owner, table, column, srid);
}

// Takes the same two steps as S_table_get_shape_properties but yields flags, and reads no SRID.
int db_table_get_spatial_col_eflags(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* flags) {
  *flags = 0;
  if (int rc = check_names(owner, table, column)) return rc;
  int32_t recorded = 0;
  int rc = S_get_geometry_type_comment(inst, owner, table, column, &recorded);
  if (rc != 0 && rc != QO_GEOMETRY_TYPE_UNKNOWN) return rc;
  if (rc == 0 && recorded != 0) {
    *flags = recorded;
    return 0;
  }
  vyr::light::db_instance_xerr_clear(inst);
  const std::u16string col(column);
  bool found = false;
  if ((rc = probe_int(inst, kind_probe(col, kShapeFlags, std::u16string(owner) + u"." + table, col), flags, &found)))
    return rc;
  // A column without data gets 1, the same value the CASE gives an unrecognised kind, so a
  // successful call does not leave the flags at 0 for lack of rows.
  if (!found) *flags = 1;
  return 0;
}

namespace {

// The query's column, probed over the query as a subquery; its SRID is never asked.
int S_query_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* query, const VYRWCHAR* column,
                                 int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  *shape_type = 0, *srid = kNoSrid, *dimension = 0;
  if (int rc = light_check_sql_name(column)) return rc;
  // The client's query is put inside another statement: it must stay one expression.
  if (!light_sql_is_one_expression(query)) return QO_INVALID_PARAM_VALUE;
  // The WHERE clause uses the name qualified by the subquery's alias, while GEOMETRYTYPE takes it
  // bare. For query "SELECT g FROM t" and column g the text ends in "FROM ( SELECT g FROM t ) ql
  // WHERE ql.g IS NOT NULL AND ISEMPTY(ql.g) = 0 LIMIT 1".
  const std::u16string col(column), qcol = u"ql." + std::u16string(column);
  bool found = false;
  return probe_int(inst, kind_probe(col, kShapeTypes, u"( " + std::u16string(query) + u" ) ql", qcol), shape_type,
                   &found);
}

}  // namespace

}  // namespace vyr::altibase

using namespace vyr::altibase;

extern "C" {

int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  // The shared routine does the work; this probe hands it the Altibase parts: the no-SRID value,
  // the table-name parser and the property lookup.
  const vyr::light::TableShapeProbe probe{kNoSrid, db_parse_table_name, S_table_get_shape_properties};
  return vyr::light::db_table_shape_type_with(inst, user, table, column, shape_type, srid, cs_kind, shape_flags,
                                              index_dims, envelope, envelope2, probe);
}

int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM* /*stream*/, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* srid, int32_t* storage_kind, int32_t* coordref_id,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  // The property lookup given here leaves the SRID at kNoSrid, which is what the test after the
  // call looks for.
  const vyr::light::QueryShapeProbe probe{AB_STORAGE_GEOMETRY, db_describe_sql_stmt, S_query_get_shape_properties,
                                          db_lookup_srid};
  int rc = vyr::light::db_query_shape_type_with(inst, sql, count, definitions, srid, storage_kind, coordref_id,
                                                shape_flags, coordref, probe);
  // A query's SRID is never probed: its reference is the default one, of SRID 0.
  if (rc == 0 && *srid == kNoSrid) *srid = coordref->srid = 0;
  return rc;
}

int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t /*unused1*/, int32_t /*unused2*/, double* envelope,
                                double* zm) {
  if (!inst || !table || !column || !envelope) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // Emptied before the first step that can fail on a name or in the database, so those error
  // returns leave an empty envelope and not the caller's old numbers.
  vyr::light::db_empty_envelope(envelope);
  vyr::light::db_empty_envelope(zm);
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  // The given user, or else the instance's current user, is passed as the owner to parse with. The
  // checks and the query below use the parsed owner and name, not the raw table text.
  if (int rc = db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, name)) return rc;
  if (int rc = check_names(owner, name, column)) return rc;
  const std::u16string c = column;
  // The select order is the envelope order: min x, min y, max x, max y. Points (1, 2) and (5, 3)
  // give 1, 2, 5, 3.
  const std::u16string sql = u" SELECT MIN(MINX(" + c + u")),         MIN(MINY(" + c + u")),         MAX(MAXX(" + c +
                             u")),         MAX(MAXY(" + c + u"))  FROM " + owner + u"." + name + u"  WHERE " + c +
                             u" IS NOT NULL AND ISEMPTY(" + c + u") = 0 ";
  double values[4] = {};
  SQLLEN indicators[4] = {};
  int rc = vyr::light::db_probe_doubles(inst, sql.c_str(), values, indicators, 4);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  // The aggregates are NULL when no row qualifies; those entries keep their empty-envelope values
  // instead of becoming 0.
  for (int i = 0; i < 4; ++i)
    if (indicators[i] != SQL_NULL_DATA) envelope[i] = values[i];
  return 0;
}

}  // extern "C"
