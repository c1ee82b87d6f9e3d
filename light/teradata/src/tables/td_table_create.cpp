// Tables described in full: the DBMS metadata of a table (columns, defaults, identity,
// uniqueness, primary key, privileges) and the reverse, a table created from such a
// description with its shape columns registered in the DBMS's geometry catalogue; one
// column added, renamed or dropped. A create that fails part-way drops the table it made.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_privileges.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "tables/td_table.h"
#include "vyr/backend/layers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_table_ddl.h"

#define TD_FAMILY "dbtable_io"

namespace vyr::teradata {

namespace table_create {

// Columns carrying this type code are left out of the CREATE statement, as raster and XML columns
// are.
constexpr int32_t kSkipped = 99;
constexpr int32_t kUnicodeCharType = 2;

// Accepts DB_CT_SHAPE and seven further codes as shapes. The callers differ in what they then
// allow: table creation registers only DB_CT_SHAPE columns, while clearing old registrations
// covers every code accepted here.
bool is_shape_type(int32_t t) {
  return t == DB_CT_SHAPE || t == 20 || t == 22 || t == 24 || t == 28 || t == 29 || t == 30 || t == 31;
}

// Widens byte by byte, which is right for ASCII only. The callers pass SQL keywords and decimal
// numbers, never a name.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The geometry kind of a shape column's flags and the DBMS's type name of it.
const char* geometry_type_name(int32_t flags) {
  // The two line bits 0xC collapse into one bool, so a column with both still counts as a single
  // kind.
  const bool points = flags & 0x2, lines = flags & 0xC, areas = flags & 0x10;
  // A specific type name needs exactly one kind. Flags 0x12 hold points and areas, the sum is 2,
  // and the general type results; flags 0 give a sum of 0 and the same answer.
  if (int(points) + int(lines) + int(areas) != 1) return "ST_Geometry";
  // The multi bit only matters once a single kind is known: 0x40010 gives ST_MultiPolygon, 0x10
  // alone gives ST_Polygon.
  const bool multi = flags & 0x40000;
  if (points) return multi ? "ST_MultiPoint" : "ST_Point";
  if (lines) return multi ? "ST_MultiLineString" : "ST_LineString";
  return multi ? "ST_MultiPolygon" : "ST_Polygon";
}

// The longest DB_CT_STRING column still written as VARCHAR, chosen by the connection's default
// character type. A size of 40000 stays VARCHAR(40000) under the larger limit and becomes a CLOB
// under the smaller one.
int32_t inline_string_max(const DB_INSTANCE* inst) {
  return inst->default_char_type == 1 || inst->default_char_type == 5 ? 64000 : 32000;
}

}  // namespace table_create

// Turns a column description into the type part of a DDL clause. Each result starts with a blank,
// because callers append it straight to the column name. On a non-zero return *out is not set, so
// it must not be used.
int S_make_dbms_column_type(const DB_COLUMN_METADATA& c, int32_t inline_max, std::u16string* out) {
  using table_create::wide;
  const int32_t size = c.size, decimals = c.decimal_digits;
  switch (c.column_type) {
    case DB_CT_SMALLINT: *out = u" SMALLINT"; return 0;
    case DB_CT_INTEGER: *out = u" INTEGER"; return 0;
    case DB_CT_FLOAT:
      *out = decimals ? wide(" NUMERIC(" + std::to_string(size) + "," + std::to_string(decimals) + ")")
                      : wide(" NUMERIC(" + std::to_string(size) + ")");
      return 0;
    case DB_CT_DOUBLE:
      // Decimals are tested before the size, so size 19 with 4 decimals is NUMERIC(19,4), and only
      // size 19 without decimals becomes FLOAT. Size 10 without decimals gives NUMERIC(10).
      if (decimals)
        *out = wide(" NUMERIC(" + std::to_string(size) + "," + std::to_string(decimals) + ")");
      else if (size == 19)
        *out = u" FLOAT";
      else
        *out = wide(" NUMERIC(" + std::to_string(size) + ")");
      return 0;
    case DB_CT_STRING:
      // A negative size is refused here; zero means no size was given and falls back to 255
      // characters.
      if (size < 0) return QO_NAME_TOO_LONG;
      *out = size == 0 ? u" VARCHAR(255)" : size > inline_max ? u" CLOB" : wide(" VARCHAR(" + std::to_string(size) + ")");
      return 0;
    case DB_CT_BLOB:
      // Large objects have three outcomes: no size and no decimals gives the unsized type, a
      // positive size is written out with decimals ignored, and anything else is refused. Size 0
      // with decimals 2 therefore fails. DB_CT_CLOB and DB_CT_NCLOB follow the same pattern.
      if (size == 0 && decimals == 0) return *out = u" BLOB", 0;
      if (size > 0) return *out = wide(" BLOB(" + std::to_string(size) + ") "), 0;
      return QO_NAME_TOO_LONG;
    case DB_CT_DATE: *out = u" TIMESTAMP"; return 0;
    case DB_CT_INT64: *out = u" BIGINT"; return 0;
    case DB_CT_UUID: *out = u" CHAR(38)"; return 0;
    case DB_CT_CLOB:
      if (size == 0 && decimals == 0) return *out = u" CLOB", 0;
      if (size > 0) return *out = wide(" CLOB(" + std::to_string(size) + ") "), 0;
      return QO_NAME_TOO_LONG;
    case DB_CT_NSTRING:
      // The Unicode limit is a fixed 32000 and ignores inline_max, so size 32000 is still a
      // VARCHAR and 32001 a CLOB.
      if (size < 0) return QO_NAME_TOO_LONG;
      *out = size == 0    ? u" VARCHAR(255) CHARACTER SET UNICODE"
             : size > 32000 ? u" CLOB CHARACTER SET UNICODE"
                            : wide(" VARCHAR(" + std::to_string(size) + ") CHARACTER SET UNICODE");
      return 0;
    case DB_CT_NCLOB:
      if (size == 0 && decimals == 0) return *out = u" CLOB CHARACTER SET UNICODE", 0;
      if (size > 0) return *out = wide(" CLOB(" + std::to_string(size) + ") CHARACTER SET UNICODE"), 0;
      return QO_NAME_TOO_LONG;
    default:
      if (table_create::is_shape_type(c.column_type)) {
        // A shape column is accepted only under the name SHAPE. The geometry kind is not part of
        // the column type; it is given to the geometry catalogue when the column is registered.
        if (MUB_wa_strcasecmp(c.name, "SHAPE", 0) != 0) return QO_NAME_TOO_LONG;
        *out = u" SYSUDTLIB.ST_Geometry";
        return 0;
      }
      return QO_INVALID_COLUMN_TYPE;
  }
}

namespace table_create {

int check_description(const DB_TABLE_METADATA& m) { return light_check_table_description(m); }

}  // namespace table_create

// Builds the column list from the description and passes it on with the parenthesis still open, so
// light_table_create_run receives an unfinished statement together with the description. The table
// name must already be qualified by the caller.
int S_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  std::u16string sql = u"CREATE MULTISET TABLE " + std::u16string(table) + u" (";
  // A flag rather than i > 0 decides on the comma, because leading columns can be skipped. With a
  // raster column followed by an integer ID, the list must start with "ID INTEGER" and not with a
  // comma.
  bool first = true;
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (c.column_type == DB_CT_RASTER || c.column_type == DB_CT_XML || c.column_type == table_create::kSkipped) continue;
    std::u16string clause;
    // Whatever the reason for the refusal, such as a bad size or a shape column of another name,
    // the caller sees only QO_INVALID_COLUMN_TYPE; the log line carries the type code.
    if (S_make_dbms_column_type(c, table_create::inline_string_max(inst), &clause) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_create_with_metadata::Invalid column type (%d)\n",
                       c.column_type);
      return QO_INVALID_COLUMN_TYPE;
    }
    if (!first) sql += u", ";
    first = false;
    sql += c.name + clause;
    if (c.serial) sql += u" GENERATED ALWAYS AS IDENTITY (START WITH 1 INCREMENT BY 1)";
    if (c.nullable == 0) sql += u" NOT NULL";
  }
  return light_table_create_run(inst, sql, m, u" , ");
}

int S_table_set_default_values(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  return light_table_set_default_values(inst, table, m);
}

int S_table_add_unique_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  return light_table_add_unique_constraints(inst, table, m);
}

// Registers one shape column: finds or creates the spatial reference id, calls the DBMS procedure,
// then raises the coordinate dimension if the column has Z values. Without a coordinate reference
// it fails with QO_INVALID_POINTER, so creating a table with a DB_CT_SHAPE column needs a layer
// that has one.
int S_table_insert_geocol_metadata(DB_INSTANCE* inst, const DB_TABLE_METADATA& m, int32_t column, KxCoordRef* ref) {
  db_instance_xerr_clear(inst);
  int32_t srid = -1;
  int rc = ref ? DB_connection_get_valid_srid(inst, 0, ref, &srid) : QO_INVALID_POINTER;
  // An unknown reference is not an error at this point: it is inserted into the DBMS, and the
  // insert fills in the srid used below.
  if (rc == QO_SRID_UNKNOWN) rc = S_table_insert_spatial_reference(inst, ref, &srid);
  if (rc != 0) return rc;
  // The failed lookup may have left a diagnostic although the insert then succeeded; it is cleared
  // so that it is not reported for this call.
  db_instance_xerr_clear(inst);
  const DB_COLUMN_METADATA& c = m.columns[column];
  char type_name[33] = {};
  // The buffer starts zeroed and the copy stops one short of its size, so the name always ends in
  // a null character. The owner, table and column copies below rely on the same arrangement.
  std::strncpy(type_name, table_create::geometry_type_name(c.shape_flags), sizeof type_name - 1);
  VYRWCHAR o[TD_OWNER_LEN + 1] = {}, t[TD_TABLE_LEN + 1] = {}, col[TD_COLUMN_LEN + 1] = {}, message[1025] = {};
  MUB_wstrncpy(o, m.owner, TD_OWNER_LEN);
  MUB_wstrncpy(t, m.table_name, TD_TABLE_LEN);
  MUB_wstrncpy(col, c.name, TD_COLUMN_LEN);
  // The procedure's message comes back in its last parameter.
  using vyr::common::ParamDirection;
  // One entry for each question mark of the CALL, in the same order. The zeros in the statement
  // are literals and take no entry, so the message is parameter 6 although it is the last of more
  // arguments.
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32},
                                             {DB_CT_NSTRING, 160},
                                             {DB_CT_NSTRING, 32},
                                             {DB_CT_INTEGER, 0},
                                             {DB_CT_STRING, 32},
                                             {DB_CT_NSTRING, 1024, ParamDirection::kOutput}};
  {
    // The inner block ends the cursor's life before the UPDATE further down runs on the same
    // instance.
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCall(inst, nullptr, u"CALL SYSSPATIAL.AddGeometryColumn ('',?,?,?,?,?,0,0,0,0,?) ", params, false);
    if (rc == 0) rc = cursor.setWString(1, 0, o);
    if (rc == 0) rc = cursor.setWString(2, 0, t);
    if (rc == 0) rc = cursor.setWString(3, 0, col);
    if (rc == 0) rc = cursor.setInt(4, 0, srid);
    if (rc == 0) rc = cursor.setString(5, 0, type_name);
    if (rc == 0) rc = cursor.execute();
    if (rc == 0 && cursor.touchedNoRow()) rc = QO_NO_MORE_ROWS;
    int message_ind = 0;
    if (rc == 0) rc = cursor.getParamWString(6, &message_ind, message, std::size(message));
    if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
    if (rc != 0) return rc;
  }
  // The procedure can execute without an error code and still report a failure in its message
  // text. Only this search catches that case; without it the column would count as registered.
  if (std::u16string(message).find(u"Error:") != std::u16string::npos) {
    db_xerr_set(&inst->common.xerr, QO_DB_IO_ERROR, 0, message, u"");
    return QO_DB_IO_ERROR;
  }
  // Columns without Z values are finished, as the procedure call was their whole registration.
  if (!(c.shape_flags & 0x10000)) return 0;
  // Z values: this column's row, not every shape column of the table.
  VYRWCHAR catalogue[64] = {};
  db_make_geocol_table_name(inst, catalogue);
  const std::u16string sql = u" UPDATE " + std::u16string(catalogue) +
                             u"  SET COORD_DIMENSION = 3  WHERE F_TABLE_SCHEMA = ?  AND F_TABLE_NAME = ?  AND "
                             u"F_GEOMETRY_COLUMN = ? ";
  // The texts are bound by position and must follow the order of the question marks: schema,
  // table, column. No matching row is an error here, since the procedure has just been asked to
  // add that row.
  rc = light_run_with_texts(inst, sql, {{o, 32}, {t, 160}, {col, 32}});
  if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
  return rc;
}

// Describes the table by its qualified name and hands the definitions to the shared code that
// builds m->columns. The callback fetches shape flags for one column by its position, using the
// owner and table name in the record, so both must be set before the call.
int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  const std::u16string table = std::u16string(m->owner) + u"." + m->table_name;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = db_table_describe_from_dbms(inst, table.c_str(), &count, &defs)) return rc;
  return light_metadata_columns(inst, m, defs, count, TD_STORAGE_ST_GEOMETRY,
                                [](DB_INSTANCE* i, DB_TABLE_METADATA* t, int32_t position) {
                                  DB_COLUMN_METADATA& c = t->columns[position];
                                  return db_table_get_spatial_col_eflags(i, t->owner, t->table_name, c.name,
                                                                         &c.shape_flags);
                                });
}


namespace table_metadata {

// Prepares a catalogue query bound to the record's owner and table (`pairs` times); the
// columns read as the caller names them.
int open(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const char16_t* sql, DB_TABLE_METADATA* m, int pairs,
         std::span<const vyr::common::CursorParam> columns = {}) {
  // Each pair adds an owner marker and a table marker. With pairs = 2, the owner goes to
  // parameters 1 and 3 and the table name to 2 and 4, as a query with a subselect on the same
  // table needs. The cursor is returned bound but not executed.
  std::vector<vyr::common::CursorParam> markers;
  for (int i = 0; i < pairs; ++i) {
    markers.push_back({DB_CT_NSTRING, 32});
    markers.push_back({DB_CT_NSTRING, 226});
  }
  int rc = cursor->prepareWithParams(inst, nullptr, sql, markers);
  if (rc == 0 && !columns.empty()) rc = cursor->readColumnsAs(columns);
  for (int i = 0; rc == 0 && i < pairs; ++i) {
    rc = cursor->setWString(2 * i + 1, 0, m->owner);
    if (rc == 0) rc = cursor->setWString(2 * i + 2, 0, m->table_name);
  }
  return rc;
}

}  // namespace table_metadata

int S_table_check_is_view(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  vyr::odbc::CliCursor cursor;
  int rc = table_metadata::open(inst, &cursor,
                                u" SELECT COUNT(*)  FROM dbc.TablesVX v  WHERE v.TableKind = 'V'  AND v.DatabaseName = ?  "
                                u"AND v.TableName = ? ",
                                m, 1);
  if (rc != 0) return rc;
  return light_metadata_read_is_view(&cursor, m);
}

// Adds default texts and the identity flag to columns already in the record. It must run after
// S_table_describe_column_metadata, because rows are matched against m->columns and a row without
// a match is ignored.
int S_table_describe_extended_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  VYRWCHAR column[TD_COLUMN_LEN + 1] = {}, identity[4] = {};
  std::vector<VYRWCHAR> value(2049);
  const vyr::common::CursorParam columns[] = {
      {DB_CT_NSTRING, TD_COLUMN_LEN - 1}, {DB_CT_NSTRING, 2047}, {DB_CT_NSTRING, 2}};
  vyr::odbc::CliCursor cursor;
  int rc = table_metadata::open(inst, &cursor,
                                u" SELECT    ColumnName AS column_name ,    DefaultValue AS default_value,    IdColType "
                                u"AS idcol_type  FROM dbc.ColumnsVX  WHERE DatabaseName = ?  AND TableName = ? ",
                                m, 1, columns);
  if (rc == 0) rc = cursor.execute();
  // The step expression fetches only while rc is 0. The out-of-memory break below leaves just the
  // inner loop, and this test keeps its error from being overwritten by a fetch.
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    // Both indicators are reset for each row. The value buffer is reused, so the indicator, not
    // the buffer's content, decides whether this row has a default.
    int value_ind = 0, identity_ind = 0;
    rc = cursor.getWString(1, nullptr, column, TD_COLUMN_LEN);
    if (rc == 0) rc = cursor.getWString(2, &value_ind, value.data(), 2048);
    if (rc == 0) rc = cursor.getWString(3, &identity_ind, identity, 3);
    if (rc != 0) break;
    // Names must lose their trailing blanks first, as the comparison below is an exact one.
    db_trim_trailing_blanks(column);
    for (int32_t i = 0; i < m->column_count; ++i) {
      DB_COLUMN_METADATA& c = m->columns[i];
      if (MUB_wstrcmp(c.name, column) != 0) continue;
      // A default text already present is kept, which also avoids leaking it when a column turns
      // up again.
      if (value_ind != vyr::common::kCursorNull && !c.default_text) {
        const int32_t n = MUB_wstrlen(value.data());
        // calloc supplies the terminator: a default of 5 characters gets 6 zeroed units and the
        // copy fills the first 5. The text belongs to the record, and whoever releases the record
        // must free it.
        c.default_text = static_cast<VYRWCHAR*>(std::calloc(size_t(n) + 1, sizeof(VYRWCHAR)));
        if (!c.default_text) {
          rc = QO_OUT_OF_MEMORY;
          break;
        }
        std::memcpy(c.default_text, value.data(), sizeof(VYRWCHAR) * size_t(n));
      }
      if (identity_ind != vyr::common::kCursorNull) c.serial = 1;
      break;
    }
  }
  cursor.close();
  // Running out of rows is the normal end of the loop, also when the catalogue had no row at all.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Reads the key columns in key order, which the ORDER BY guarantees. COALESCE gives an unnamed key
// a printable name instead of a null.
int S_table_describe_primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  vyr::odbc::CliCursor cursor;
  int rc = table_metadata::open(inst, &cursor,
                                u" SELECT    COALESCE(IndexName,'(Unnamed Index)') AS pk_name ,    ColumnName     AS  "
                                u"pkcol_name ,    ColumnPosition AS  pkcol_num  FROM dbc.IndicesVX  WHERE DatabaseName = "
                                u"? AND TableName = ? AND IndexType = 'K' ORDER BY ColumnPosition ",
                                m, 1);
  if (rc != 0) return rc;
  return light_metadata_read_key(&cursor, m, 1);
}

// Marks a column unique only when a unique index covers it alone. An index on (A, B) has a count
// of 2 and marks neither, since each may repeat by itself; an index on (C) marks C. The table is
// filtered in both query levels, so that an equal index number of another table cannot match.
int S_table_check_unique_constraints(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  VYRWCHAR column[TD_COLUMN_LEN + 1] = {};
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, TD_COLUMN_LEN - 1}};
  vyr::odbc::CliCursor cursor;
  int rc = table_metadata::open(
      inst, &cursor,
      u" SELECT RTRIM(i2.ColumnName) FROM   dbc.IndicesVX i2 WHERE  i2.DatabaseName = ? AND        i2.TableName = ? "
      u"AND        i2.IndexNumber IN   (SELECT i.IndexNumber    FROM   dbc.IndicesVX i    WHERE  i.UniqueFlag = 'Y' "
      u"AND           i.DatabaseName = ? AND           i.TableName = ?    GROUP BY i.IndexNumber    HAVING "
      u"COUNT(i.ColumnName) = 1)",
      m, 2, columns);
  if (rc == 0) rc = cursor.execute();
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    if ((rc = cursor.getWString(1, nullptr, column, TD_COLUMN_LEN)) != 0) break;
    for (int32_t i = 0; i < m->column_count; ++i)
      if (light_compare_names(m->columns[i].name, column) == 0) {
        m->columns[i].unique = 1;
        break;
      }
  }
  cursor.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* full, const DB_COLUMN_METADATA& c) {
  const DB_COLUMN_METADATA* column = &c;
  const int32_t type = column->column_type;
  std::u16string clause;
  // The range check comes before the type is built, so the shape codes from 20 upwards are refused
  // here as DB_CT_SHAPE is. Shape columns can be made with a new table but not added by this
  // route.
  if (type == DB_CT_SHAPE || type == DB_CT_RASTER || type == DB_CT_XML || type < 1 || type > 15 ||
      S_make_dbms_column_type(*column, table_create::inline_string_max(inst), &clause) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_add_column_with_metadata::Invalid column type (%d)\n",
                     type);
    return QO_INVALID_COLUMN_TYPE;
  }
  std::u16string tail;
  if (int rc = light_new_column_tail(*column, &tail)) return rc;
  std::u16string sql = u"ALTER TABLE " + std::u16string(full) + u" ADD " + column->name + clause + tail;
  int rc = db_execute_ddlsql(inst, sql.c_str(), 0);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_table_add_column_with_metadata (%U) = %d\n", sql.c_str(), rc);
    return rc;
  }
  return 0;
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

// Validates the description first, then creates the table and applies defaults, unique constraints
// and geometry registrations in that order. Failures up to the CREATE return directly; once the
// table exists, every failure goes through the clean-up at the end.
int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* /*user*/, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER* layer) {
  if (!inst || !metadata) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // A shallow copy: filling in the owner leaves the caller's record unchanged, but m.columns still
  // points at the caller's array and must not be freed here.
  DB_TABLE_METADATA m = *metadata;
  if (m.column_count > 0 && !m.columns) return TD_EXIT(inst, QO_INVALID_POINTER);
  // One owner for the table and its catalogue rows: the record's, or the current user.
  if (!m.owner[0]) MUB_wstrncpy(m.owner, inst->current_user, DB_METADATA_NAME_LEN - 1);
  if (int rc = light_check_sql_name(m.owner)) return TD_EXIT(inst, rc);
  if (int rc = light_check_sql_name(m.table_name)) return TD_EXIT(inst, rc);
  if (int rc = table_create::check_description(m)) return TD_EXIT(inst, rc);
  VYRWCHAR table[TD_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, table);
  if (int rc = S_table_create_with_metadata(inst, table, m)) return TD_EXIT(inst, rc);
  int rc = S_table_set_default_values(inst, table, m);
  if (rc == 0) rc = S_table_add_unique_constraints(inst, table, m);
  // Collected even when an earlier step failed, because the clean-up below needs the list too.
  std::vector<std::u16string> shapes;
  for (int32_t i = 0; i < m.column_count; ++i)
    if (table_create::is_shape_type(m.columns[i].column_type)) shapes.push_back(m.columns[i].name);
  // Rows for the same owner, table and column names are removed before registering, so that
  // leftovers of an earlier table do not meet the new ones.
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, m.owner, m.table_name, shapes);
  KxCoordRef* ref = layer ? layer->coordref : nullptr;
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (m.columns[i].column_type == DB_CT_SHAPE) rc = S_table_insert_geocol_metadata(inst, m, i, ref);
  if (rc != 0) {
    // The table this call made goes again, with the registrations it got; the failing
    // step's diagnostic stays the one reported.
    DB_XERR kept = inst->common.xerr;
    // The results of both clean-up calls are dropped on purpose: rc already holds the error that
    // the caller gets.
    S_table_delete_geocol_metadata(inst, m.owner, m.table_name, shapes);
    db_execute_ddlsql(inst, (u"DROP TABLE " + std::u16string(table)).c_str(), 0);
    inst->common.xerr = kept;
    return TD_EXIT(inst, rc);
  }
  return TD_EXIT(inst, 0);
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_name(table)) return TD_EXIT(inst, rc);
  // The single column is wrapped in a table description so that the checks and the constraint code
  // for whole tables can be used. The record borrows the caller's column, and the const_cast only
  // fits the field's type.
  DB_TABLE_METADATA m{};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, m.owner, m.table_name))
    return TD_EXIT(inst, rc);
  m.column_count = 1;
  m.columns = const_cast<DB_COLUMN_METADATA*>(column);
  if (int rc = table_create::check_description(m)) return TD_EXIT(inst, rc);
  VYRWCHAR full[TD_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, full);
  if (int rc = S_table_add_column_with_metadata(inst, full, *column)) return TD_EXIT(inst, rc);
  // The column is already in the table at this point, so an error returned from here concerns its
  // unique constraint.
  return TD_EXIT(inst, S_table_add_unique_constraints(inst, full, m));
}

// Never changes a column. Turning an identity column into an ordinary one gets its own code,
// QO_OPERATION_NOT_AVAILABLE, and every other request with valid pointers gets QO_UNSUPPORTED.
int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (!table || !old_column || !new_column) return TD_EXIT(inst, QO_INVALID_POINTER);
  if (old_column->serial && !new_column->serial) return TD_EXIT(inst, QO_OPERATION_NOT_AVAILABLE);
  return TD_EXIT(inst, QO_UNSUPPORTED);
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  for (const VYRWCHAR* n : {table, column, new_column}) {
    if (!n) return TD_EXIT(inst, QO_INVALID_POINTER);
    if (int rc = light_check_sql_name(n)) return TD_EXIT(inst, rc);
  }
  // The names are checked before the column is renamed: its registration follows it.
  VYRWCHAR owner[TD_OWNER_LEN + 1] = {}, name[TD_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return TD_EXIT(inst, rc);
  // The limit also ensures that the fixed-size copies made after the rename hold both names uncut;
  // a cut name would miss the catalogue row.
  for (const VYRWCHAR* n : {column, new_column})
    if (vyr::core::wlen(n) > TD_COLUMN_LEN - 1) return TD_EXIT(inst, QO_NAME_TOO_LONG);
  const std::u16string sql = u"ALTER TABLE " + std::u16string(table) + u" RENAME " + column + u" AS " + new_column + u" ";
  int rc = db_execute_ddlsql(inst, sql.c_str(), 0);
  if (rc == 0) {
    // A registered shape column keeps its registration under its new name.
    VYRWCHAR old_col[TD_COLUMN_LEN + 1] = {}, new_col[TD_COLUMN_LEN + 1] = {};
    MUB_wstrncpy(old_col, column, TD_COLUMN_LEN);
    MUB_wstrncpy(new_col, new_column, TD_COLUMN_LEN);
    // Both names are raised to upper case for the catalogue, while the ALTER statement uses them
    // as the caller wrote them.
    light_wstr_to_upper(inst, old_col, TD_COLUMN_LEN);
    light_wstr_to_upper(inst, new_col, TD_COLUMN_LEN);
    VYRWCHAR catalogue[64] = {};
    db_make_geocol_table_name(inst, catalogue);
    const std::u16string update = u" UPDATE " + std::u16string(catalogue) +
                                  u"  SET f_geometry_column = ?  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
                                  u"f_geometry_column = ? ";
    // The new name comes first because SET precedes WHERE in the statement; the old name is the
    // last marker.
    rc = light_run_with_texts(inst, update, {{new_col, 32}, {owner, 32}, {name, 160}, {old_col, 32}});
    if (rc == QO_NO_MORE_ROWS) rc = 0;  // not a registered column
    return TD_EXIT(inst, rc);
  }
  // Errors a caller can act on keep their code. Others are logged with the DBMS code and returned
  // as QO_DB_IO_ERROR.
  if (rc == QO_COLUMN_EXISTS || rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS)
    return TD_EXIT(inst, rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename_column (%U,%U,%U) Execute DDL Error (%d)\n", table,
                   column, new_column, inst->common.xerr.dbms_code);
  return TD_EXIT(inst, QO_DB_IO_ERROR);
}

int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  for (const VYRWCHAR* n : {table, column}) {
    if (!n) return TD_EXIT(inst, QO_INVALID_POINTER);
    if (int rc = light_check_sql_name(n)) return TD_EXIT(inst, rc);
  }
  DB_TABLE_METADATA m{};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, m.owner, m.table_name))
    return TD_EXIT(inst, rc);
  VYRWCHAR full[TD_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, full);
  // The column must be looked up before the DROP, since afterwards the table can no longer tell
  // whether it was a shape. The list stays empty for an ordinary column and otherwise holds the
  // name as the table spells it.
  int rc = S_table_describe_column_metadata(inst, &m);
  std::vector<std::u16string> shapes;
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (MUB_wstrcasecmp(m.columns[i].name, column) == 0 && table_create::is_shape_type(m.columns[i].column_type))
      shapes.push_back(m.columns[i].name);
  // Freed before rc is tested, so both outcomes release the array. If nothing was allocated, the
  // pointer is still null from the zeroed record, and free accepts that.
  std::free(m.columns);
  if (rc != 0) return TD_EXIT(inst, rc);
  rc = db_execute_ddlsql(inst, (u"ALTER TABLE " + std::u16string(full) + u" DROP " + column).c_str(), 0);
  if (rc == 0) return TD_EXIT(inst, S_table_delete_geocol_metadata(inst, m.owner, m.table_name, shapes));
  if (rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return TD_EXIT(inst, rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column (%U,%U) Execute DDL Error (%d)\n", table,
                   column, inst->common.xerr.dbms_code);
  return TD_EXIT(inst, QO_DB_IO_ERROR);
}


// View state and columns are always read; mask selects the rest: 0x2 privileges, 0x4 defaults and
// identity, 0x8 primary key, and 0x10 all of these plus unique constraints. Mask 0x4 | 0x8 thus
// skips the privilege and uniqueness queries. The columns and texts put into the record are the
// caller's to free, also when a later step fails.
int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                               DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The same name serves as default owner of an unqualified table and as the user compared with
  // the owner below.
  const VYRWCHAR* who = user ? user : inst->current_user;
  metadata->database_name[0] = 0;
  if (int rc = db_parse_table_name(inst, table, who, nullptr, metadata->owner, metadata->table_name))
    return TD_EXIT(inst, rc);
  metadata->privileges = 0;
  for (const VYRWCHAR* n : {static_cast<const VYRWCHAR*>(metadata->owner), static_cast<const VYRWCHAR*>(metadata->table_name)})
    if (int rc = light_check_sql_name(n)) return TD_EXIT(inst, rc);
  int rc = S_table_check_is_view(inst, metadata);
  if (rc == 0) rc = S_table_describe_column_metadata(inst, metadata);
  if (rc != 0) return TD_EXIT(inst, rc);
  metadata->registered = 0;
  if (mask & (0x2 | 0x10)) {
    if (MUB_wstrcasecmp(who, metadata->owner) != 0) {
      VYRWCHAR full[TD_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
      DB_table_make_name(nullptr, metadata->owner, metadata->table_name, full);
      int32_t held = 0;
      rc = db_get_access_info_table(inst, nullptr, full, &held);
      // Called before rc is tested, so that it runs after a failed lookup as well.
      db_get_access_info_clear(inst);
      if (rc != 0) return TD_EXIT(inst, rc);
      metadata->privileges = held;
      // One of the three write privileges is enough to keep the columns writable; with select
      // rights alone, every column is marked read-only.
      if (!(held & (TD_PRIV_UPDATE | TD_PRIV_INSERT | TD_PRIV_DELETE)))
        for (int32_t i = 0; i < metadata->column_count; ++i) metadata->columns[i].readonly = 1;
    } else {
      metadata->privileges = TD_PRIV_ALL;
    }
  }
  if (mask & (0x4 | 0x10)) rc = S_table_describe_extended_column_metadata(inst, metadata);
  if (rc == 0 && (mask & (0x8 | 0x10))) rc = S_table_describe_primary_key(inst, metadata);
  if (rc == 0 && (mask & 0x10)) rc = S_table_check_unique_constraints(inst, metadata);
  return TD_EXIT(inst, rc);
}

}  // extern "C"

namespace vyr::teradata {

// Whether a layer's table has a native spatial column under the layer's column name:
// *found points at a shared marker record (nothing is copied), -20 when it has not.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* /*stream*/, int32_t /*unused*/, QO_LAYER** found,
                      const QO_LAYER* layer) {
  static const QO_LAYER kMarker{};
  if (!layer) return TD_EXIT(inst, QO_FUNCTION_NOT_SUPPORTED);
  // Cleared before any lookup, so a caller that gets an error from the steps below finds null and
  // not an old pointer.
  if (found) *found = nullptr;
  VYRWCHAR table[TD_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, layer->owner, layer->table_name, table);
  DB_TABLE_METADATA m{};
  // Mask 4 asks for defaults and identity on top of the columns, which is why default texts have
  // to be freed below.
  int rc = DB_table_get_dbms_metadata(inst, inst->current_user, table, 4, &m);
  bool has = false;
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (m.columns[i].column_type == DB_CT_SHAPE && MUB_wstrcasecmp(m.columns[i].name, layer->spatial_column) == 0)
      has = true;
  // The clean-up runs before rc is tested, because a failed call may have filled part of the
  // record. The texts go before the array that holds their pointers.
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);
  if (rc != 0) return TD_EXIT(inst, rc);
  if (!has) return TD_EXIT(inst, QO_LAYER_NOEXIST);
  // The marker is one static constant shared by all callers. The const_cast only fits the
  // parameter type: the record must be neither written to nor freed.
  if (found) *found = const_cast<QO_LAYER*>(&kMarker);
  return TD_EXIT(inst, 0);
}

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only
