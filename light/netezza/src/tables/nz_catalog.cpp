// The table catalogue read from Netezza's system views: listings of tables and views
// with their spatial columns, column descriptions, the text of a view and the caller's
// privileges on a table. Names have three parts, the database the connection's current
// one. Every query runs on its own short-lived statement.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_privileges.h"
#include "connection/nz_instance.h"
#include "stream/nz_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/light/odbc/light_listing.h"
#include "vyr/light/odbc/names.h"

// Answers the client's catalogue calls from the system views and from the driver's description of
// a SELECT. The two listings build a SQL text and hand it, with the three-part name builder, to
// the shared listing code. Both describe calls go through one helper. A view's text takes two
// statements, one for the length and one for the text itself. The two permission calls split the
// name in the same way and differ in the user they pass to the rights query.
#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace catalogue {

// Every table and view but the geometry catalogue's own and the spatial package's.
constexpr const char16_t* kTableList =
    u" SELECT t.OWNER , t.TABLENAME  FROM _V_TABLE t  WHERE UPPER(t.OBJTYPE) = 'TABLE'  AND NOT UPPER(t.TABLENAME) = "
    u"'GEOMETRY_COLUMNS'  AND NOT UPPER(t.TABLENAME) = 'SPATIAL_REF_SYS'  AND NOT UPPER(t.OWNER) = 'INZAUSER'  UNION  "
    u"SELECT v.OWNER , v.VIEWNAME  FROM _V_VIEW v  WHERE UPPER(v.OBJTYPE) = 'VIEW'  AND NOT UPPER(v.OWNER) = "
    u"'INZAUSER' ";
// The text stops at an open WHERE, so one column test and then the tail must follow in that order.
// The left join keeps a table without a spatial column as one row with a null col_name, while a
// table with two such columns gives two rows.
constexpr const char16_t* kSpatialTableHead =
    u" SELECT tab_owner , tab_name , col_name , col_type  FROM ( ( SELECT t.OWNER , t.TABLENAME           FROM "
    u"_V_TABLE t           WHERE UPPER(t.OBJTYPE) = 'TABLE'           AND NOT UPPER(t.TABLENAME) = "
    u"'GEOMETRY_COLUMNS'           AND NOT UPPER(t.TABLENAME) = 'SPATIAL_REF_SYS'           AND NOT UPPER(t.OWNER) "
    u"= 'INZAUSER'           UNION           SELECT v.OWNER , v.VIEWNAME           FROM _V_VIEW v           WHERE "
    u"UPPER(v.OBJTYPE) = 'VIEW'           AND NOT UPPER(v.OWNER) = 'INZAUSER' )           AS vt1 ( tab_owner , "
    u"tab_name )         LEFT OUTER JOIN         ( SELECT sc.TABLE_SCHEM , sc.TABLE_NAME , sc.COLUMN_NAME , 9      "
    u"     FROM _V_SYS_COLUMNS sc           WHERE ";
// Owner and name are both compared, so tables of the same name under different owners stay apart.
constexpr const char16_t* kSpatialTableTail =
    u" )           AS vt2 ( table_schem ,  table_name , col_name , col_type )         ON vt1.tab_owner = "
    u"vt2.table_schem AND            vt1.tab_name = vt2.table_name ) ";
// With the engine maker's package a spatial column is known by its type, else by its name.
constexpr const char16_t* kByType = u"UPPER(sc.TYPE_NAME) LIKE '%GEOMETRY%'";
// Only the name counts here: a VARCHAR column called shape is listed as spatial, and one called
// GEOM is not.
constexpr const char16_t* kByName = u"UPPER(sc.COLUMN_NAME) = 'SHAPE'";
// This query and the next take the same two markers in the same order, so one parameter list
// serves both.
constexpr const char16_t* kViewLengthSql = u"SELECT LENGTH(DEFINITION) FROM _V_VIEW WHERE OWNER = ? AND VIEWNAME = ?";
constexpr const char16_t* kViewTextSql = u"SELECT DEFINITION FROM _V_VIEW WHERE OWNER = ? AND VIEWNAME = ?";

// Returns calloc memory, or null when there is none left. The extra zeroed unit ends the text, so
// an empty string gives one unit and not a null pointer.
VYRWCHAR* copy(const std::u16string& text) {
  auto* out = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
  if (out) std::memcpy(out, text.data(), sizeof(VYRWCHAR) * text.size());
  return out;
}

// database.owner.table, the database the connection's current one.
VYRWCHAR* three_part(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table) {
  // With database DB1, owner GIS and table ROADS the result is DB1.GIS.ROADS. A null from copy is
  // passed on to the listing code.
  return copy(vyr::core::wstr(inst->database_name) + u"." + vyr::core::wstr(owner) + u"." + vyr::core::wstr(table));
}

// The rights a user's name would give are none: they are read per table for everyone.
void load_global_privileges(DB_INSTANCE* inst) {
  // The flag is set together with the zero, so DB_table_list does this once per instance and not
  // on each listing.
  inst->global_privileges = 0;
  inst->global_privileges_loaded = 1;
}

int describe_select(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns) {
  *count = 0;
  *columns = nullptr;
  // The name becomes part of the SQL text, where no marker can stand for it, so it must pass the
  // name rule first. A refused name leaves the count at zero and the column pointer null.
  if (int rc = light_check_sql_name(table)) return rc;
  // Describing a SELECT gives the columns of a table and of a view in the same way.
  const std::u16string sql = u"SELECT * FROM " + vyr::core::wstr(table);
  return vyr::light::db_describe_sql_stmt_with(inst, sql.c_str(), count, columns, nullptr, nullptr,
                                               db_describe_select);
}

}  // namespace catalogue

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

int DB_table_list(DB_INSTANCE* inst, int32_t /*mask*/, void* /*reserved*/, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *count = 0;
  *names = nullptr;
  if (!inst->global_privileges_loaded) catalogue::load_global_privileges(inst);
  return NZ_EXIT(inst, light_list_tables(inst, catalogue::kTableList, catalogue::three_part, count, names));
}

int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names || !spatial_columns || !kinds) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *count = 0;
  // With none of the three flags set the call succeeds with a count of zero. The three array
  // pointers are cleared only after this line, so a caller must go by the count and not read them.
  if (!(flags & (0x4 | 0x8 | 0x20))) return NZ_EXIT(inst, 0);
  *names = nullptr;
  *spatial_columns = nullptr;
  *kinds = nullptr;
  std::u16string sql = catalogue::kSpatialTableHead;
  // The choice follows the connection: the same database can list other columns when the package
  // is present, as the type and not the name decides then.
  sql += inst->vyr_st_functions ? catalogue::kByType : catalogue::kByName;
  sql += catalogue::kSpatialTableTail;
  // 0x4 asks for tables without a spatial column, 0x8 for those with one, and 0x20 or both
  // together for all. So 0x4 alone adds IS NULL, 0x8 alone adds IS NOT NULL, and 0xC adds no
  // filter. The tests rely on the null that the left join leaves.
  if (!(flags & 0x20)) {
    if ((flags & 0x4) && !(flags & 0x8)) sql += u" WHERE col_name IS NULL ";
    if ((flags & 0x8) && !(flags & 0x4)) sql += u" WHERE col_name IS NOT NULL ";
  }
  // Sorted by owner, table and column, so the rows of a table with several spatial columns stand
  // next to each other.
  sql += u" ORDER BY 1,2,3 ";
  return NZ_EXIT(inst, light_list_spatial_tables(inst, sql.c_str(), catalogue::three_part, count, names,
                                                 spatial_columns, kinds));
}

int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* /*registration*/, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return NZ_EXIT(inst, catalogue::describe_select(inst, table, count, columns));
}

// Takes the same path as DB_table_describe; neither call uses the registration. The table metadata
// code gets its column list here.
int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* /*registration*/,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return NZ_EXIT(inst, catalogue::describe_select(inst, table, count, columns));
}

// On success the text is calloc memory that passes to the caller. Once the pointer checks are
// passed, a failure leaves it null.
int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst) return QO_INVALID_POINTER;
  if (!view || !text) return NZ_EXIT(inst, QO_INVALID_POINTER);
  *text = nullptr;
  VYRWCHAR owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, view, inst->current_user, nullptr, owner, name)) return NZ_EXIT(inst, rc);
  // The length first: a view's text has no fixed bound, and the buffer is made to fit it.
  // The names go with a length the driver chooses.
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 0}, {DB_CT_NSTRING, 0}};
  int32_t length = 0;
  int length_ind = 0;
  int rc = 0;
  {
    const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}};
    // The cursor lives only in this block, so it is gone before the second one opens for the text.
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareWithParams(inst, nullptr, catalogue::kViewLengthSql, names);
    if (rc == 0) rc = cursor.readColumnsAs(columns);
    if (rc == 0) rc = cursor.setWString(1, 0, owner);
    if (rc == 0) rc = cursor.setWString(2, 0, name);
    if (rc == 0) rc = cursor.execute();
    if (rc == 0) rc = cursor.getInt(1, &length_ind, &length);
  }
  // No row means that this owner has no such view, which has its own code and is not taken for an
  // empty text.
  if (rc == QO_NO_MORE_ROWS) return NZ_EXIT(inst, QO_VIEW_NOEXIST);
  if (rc != 0) return NZ_EXIT(inst, rc);
  // A null or negative length is read as zero. That gives a one-unit buffer and keeps a negative
  // number out of the conversion to size_t.
  if (length_ind == vyr::common::kCursorNull || length < 0) length = 0;
  auto* out = static_cast<VYRWCHAR*>(std::calloc(size_t(length) + 1, sizeof(VYRWCHAR)));
  if (!out) return NZ_EXIT(inst, QO_OUT_OF_MEMORY);
  {
    // Read whole, then cut to the length found, as the buffer made to it cuts it.
    const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, std::max<int32_t>(length, 256)}};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareWithParams(inst, nullptr, catalogue::kViewTextSql, names);
    if (rc == 0) rc = cursor.readColumnsAs(columns);
    if (rc == 0) rc = cursor.setWString(1, 0, owner);
    if (rc == 0) rc = cursor.setWString(2, 0, name);
    if (rc == 0) rc = cursor.execute();
    // The limit includes the end mark. A text of 40 characters is read through a column declared
    // 256 wide and stored in 41 units.
    if (rc == 0) rc = cursor.getWString(1, nullptr, out, size_t(length) + 1);
  }
  // The view went between the two reads.
  if (rc == QO_NO_MORE_ROWS) rc = QO_VIEW_NOEXIST;
  // The buffer belongs to this function until it is handed over below, so a failed read has to
  // free it here.
  if (rc != 0) {
    std::free(out);
    return NZ_EXIT(inst, rc);
  }
  *text = out;
  return NZ_EXIT(inst, 0);
}

// The user argument is ignored and the rights query gets null in its place;
// DB_table_get_user_permissions is the call that passes a user on.
int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* /*user*/, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR database[NZ_DATABASE_LEN + 1] = {}, owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, database, owner, name)) return NZ_EXIT(inst, rc);
  return NZ_EXIT(inst, S_execute_permission_query(inst, database, owner, name, nullptr, mask));
}

// The user is not among the pointers checked, so it may be null; the call then does the same as
// DB_table_get_permissions.
int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR database[NZ_DATABASE_LEN + 1] = {}, owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, database, owner, name)) return NZ_EXIT(inst, rc);
  return NZ_EXIT(inst, S_execute_permission_query(inst, database, owner, name, user, mask));
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
