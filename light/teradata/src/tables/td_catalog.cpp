// The table catalogue read from the DBMS's data dictionary: listings of tables and
// views, column descriptions, indexes, the owner of a table, the text of a view and the
// caller's privileges on a table. Every query runs on its own short-lived statement.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "tables/td_table.h"
#include "stream/td_stream.h"
#include "catalog/td_names.h"
#include "catalog/td_privileges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_indexes.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_listing.h"

// Two kinds of work meet here: listings and column descriptions are delegated to shared routines
// that receive the SQL or a local function as a callback, while indexes, owners and view text are
// read directly through a CliCursor. The entry points test inst before using it, call
// db_instance_xerr_clear, and from then on return through TD_EXIT. In the direct readers
// QO_NO_MORE_ROWS is an answer and not a failure: the normal end of an index list, or a missing
// table or view. Index arrays and view text are handed out as heap memory that passes to the
// caller.
#define TD_FAMILY "dbtable_io"

namespace vyr::teradata {

namespace table_catalogue {

// Databases of the DBMS itself, never listed.
constexpr const char16_t* kTableList =
    u"SELECT DISTINCT t.DatabaseName,t.TableName FROM dbc.Tables3VX t, dbc.tvm tvm WHERE t.DatabaseName NOT IN "
    u"('SQLJ', 'DBC', 'SYSSPATIAL', 'SystemFe', 'Sys_Calendar', 'SysAdmin', 'SYSUDTLIB', 'SYSLIB', 'Crashdumps', "
    u"'twm', 'twm_results', 'twm_source', 'TDPUSER', 'tdwm', 'tdwstage') AND  tvm.TVMId  = t.TableId AND  "
    u"tvm.TableKind in ('T','V') ORDER BY 1, 2 ";
// The left outer join keeps tables without a column named 'shape' and gives them a NULL col_name,
// which is what DB_table_list_tables filters on. The text ends after the join, with no outer WHERE
// or ORDER BY, so that both can be appended.
constexpr const char16_t* kSpatialTableList =
    u" SELECT tab_owner , tab_name , col_name , col_type  FROM ( ( SELECT DISTINCT t.databasename , t.tablename  "
    u"         FROM dbc.Tables3VX t, dbc.tvm tvm           WHERE t.DatabaseName NOT IN ('SQLJ',                  "
    u"                      'DBC',                                        'SYSSPATIAL',                          "
    u"              'SystemFe',                                        'Sys_Calendar',                           "
    u"             'SysAdmin',                                        'SYSUDTLIB',                               "
    u"         'SYSLIB',                                        'Crashdumps',                                      "
    u"  'twm',                                        'twm_results',                                        "
    u"'twm_source',                                        'TDPUSER',                                        "
    u"'tdwm',                                        'tdwstage')                 AND  tvm.TVMId  = t.TableId     "
    u"            AND  tvm.TableKind in ('T','V') )           AS vt1 ( tab_owner , tab_name )         LEFT OUTER "
    u"JOIN         ( SELECT c.databasename, c.tablename, c.columnname , 10           FROM dbc.ColumnsVX c        "
    u"   WHERE c.columnname = 'shape' )           AS vt2 ( vt2_tab_owner, vt2_tab_name, col_name , col_type )   "
    u"      ON ( tab_owner = vt2_tab_owner AND            tab_name = vt2_tab_name ) ) ";
// Grouped by index number and ordered by column position: a composite index keeps its
// column order and unnamed indexes stay apart.
constexpr const char16_t* kIndexList =
    u" SELECT    IndexNumber,   COALESCE(IndexName,'(Unnamed Index)') AS idx_name ,   ColumnName,   UniqueFlag  "
    u"FROM dbc.IndicesVX  WHERE DatabaseName = ? AND  TableName = ?  ORDER BY IndexNumber,ColumnPosition ";
// Keyed by database alone: the owner found is that of the database holding the table.
constexpr const char16_t* kOwnerSql = u" SELECT OwnerName FROM   dbc.DatabasesVX  WHERE  DatabaseName = ? ";
// Capacity of the column_names and sort_orders arrays allocated for one index; valid positions are
// 0 to 63.
constexpr int32_t kIndexColumns = 64;

// Allocates one unit more than the text and copies only the text, so the zero left by calloc ends
// the string. The result is released with std::free, and is null when memory runs out.
VYRWCHAR* copy(const VYRWCHAR* text) {
  const int32_t n = MUB_wstrlen(text);
  auto* out = static_cast<VYRWCHAR*>(std::calloc(size_t(n) + 1, sizeof(VYRWCHAR)));
  if (out) std::memcpy(out, text, sizeof(VYRWCHAR) * size_t(n));
  return out;
}

// Callback for both listings, turning an owner and table pair into one heap string. The local
// buffer has room for both parts, a separator and the terminator; copy() is needed because that
// buffer dies with the call.
VYRWCHAR* qualified(DB_INSTANCE* /*inst*/, const VYRWCHAR* owner, const VYRWCHAR* table) {
  VYRWCHAR name[TD_OWNER_LEN + TD_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, owner, table, name);
  return copy(name);
}

void free_names(VYRWCHAR** names, int32_t count) {
  for (int32_t i = 0; names && i < count; ++i) std::free(names[i]);
  std::free(names);
}

}  // namespace table_catalogue

void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* indexes) {
  vyr::light::db_free_index_descriptions(count, indexes);
}

// Common body of the two exported describe calls, which do the pointer checks first. The columns
// come from db_describe_select, the same describer the SQL stream uses.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns) {
  return vyr::light::db_table_describe_with(inst, table, count, columns, db_describe_select);
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

int DB_table_list(DB_INSTANCE* inst, int32_t /*mask*/, void* /*reserved*/, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *count = 0;
  *names = nullptr;
  // The privileges are fetched only while the instance does not have them loaded. The value read
  // into global is not used further, but a failure ends the call before the listing query runs.
  if (!inst->global_privileges_loaded) {
    int32_t global = 0;
    if (int rc = db_get_global_privileges(inst, &global)) return TD_EXIT(inst, rc);
  }
  return TD_EXIT(inst, light_list_tables(inst, table_catalogue::kTableList, table_catalogue::qualified, count, names));
}

// Flag 0x4 selects tables without a shape column, 0x8 those with one, and 0x20 all of them. With
// none of the three set there is nothing to list, and the call succeeds with a count of 0 without
// running a query.
int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names || !spatial_columns || !kinds) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *count = 0;
  if (!(flags & (0x4 | 0x8 | 0x20))) return TD_EXIT(inst, 0);
  *names = nullptr;
  *spatial_columns = nullptr;
  *kinds = nullptr;
  std::u16string sql = table_catalogue::kSpatialTableList;
  // Only one of 0x4 and 0x8 on its own adds a filter. For example 0x4 keeps the rows with a NULL
  // col_name, while 0x4 | 0x8 = 0xC and 0x4 | 0x20 = 0x24 both leave the query unfiltered.
  if (!(flags & 0x20)) {
    if ((flags & 0x4) && !(flags & 0x8)) sql += u" WHERE col_name IS NULL ";
    if ((flags & 0x8) && !(flags & 0x4)) sql += u" WHERE col_name IS NOT NULL ";
  }
  // Must come last, after any WHERE; the positions stand for owner, table and column name.
  sql += u" ORDER BY 1,2,3 ";
  return TD_EXIT(inst, light_list_spatial_tables(inst, sql.c_str(), table_catalogue::qualified, count, names,
                                                 spatial_columns, kinds));
}

int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* /*registration*/, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, db_table_describe_from_dbms(inst, table, count, columns));
}

int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* /*registration*/,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, db_table_describe_from_dbms(inst, table, count, columns));
}

// Folds the rows of kIndexList, one per index column, into one DB_INDEX_DESC per index.
// Descriptions gather in a vector first, so the caller's pointer and count stay null and 0 until
// the whole list has been read without error.
int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *count = 0;
  *indexes = nullptr;
  VYRWCHAR owner[TD_OWNER_LEN + 1] = {}, name[TD_TABLE_LEN + 1] = {};
  // An unqualified name is resolved with the current user as the default database; the two parts
  // then fill the query's markers in the order owner, table.
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return TD_EXIT(inst, rc);
  int32_t number = 0, last_number = -1;
  VYRWCHAR index[DB_INDEX_NAME_LEN + 1] = {}, column[DB_INDEX_COLUMN_LEN + 1] = {};
  char unique[2] = {};
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  // The flag is one narrow character, read whole and cut as the buffer cuts it.
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0},
                                              {DB_CT_NSTRING, DB_INDEX_NAME_LEN - 1},
                                              {DB_CT_NSTRING, DB_INDEX_COLUMN_LEN - 1},
                                              {DB_CT_STRING, 16}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, table_catalogue::kIndexList, names);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setWString(1, 0, owner);
  if (rc == 0) rc = cursor.setWString(2, 0, name);
  if (rc == 0) rc = cursor.execute();
  std::vector<DB_INDEX_DESC> found;
  // DB_INDEX_DESC holds plain pointers that the vector does not release, so each error exit after
  // the loop has to call this or the arrays leak.
  auto drop = [&]() {
    for (DB_INDEX_DESC& d : found) std::free(d.column_names), std::free(d.sort_orders);
  };
  // execute() already stands on the first row, hence the read before the first fetch(). The step
  // expression fetches only while rc is 0, and the loop can end only with a nonzero rc.
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    rc = cursor.getInt(1, nullptr, &number);
    if (rc == 0) rc = cursor.getWString(2, nullptr, index, DB_INDEX_NAME_LEN);
    if (rc == 0) rc = cursor.getWString(3, nullptr, column, DB_INDEX_COLUMN_LEN);
    if (rc == 0) rc = cursor.getString(4, nullptr, unique, sizeof unique);
    if (rc != 0) break;
    // Relies on the query's ordering by index number: a changed number starts a new description.
    // Rows (1,a), (1,b), (4,c) give two indexes, the first with two columns. The empty test makes
    // the first row open an index whatever its number is.
    if (found.empty() || number != last_number) {
      DB_INDEX_DESC d{};
      d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
          std::calloc(table_catalogue::kIndexColumns, sizeof(VYRWCHAR[DB_INDEX_COLUMN_LEN])));
      d.sort_orders = static_cast<int32_t*>(std::calloc(table_catalogue::kIndexColumns, sizeof(int32_t)));
      if (!d.column_names || !d.sort_orders) {
        // This description is not in the vector yet, so drop() would not reach it; freeing both is
        // right even if only one allocation failed, since std::free accepts null.
        std::free(d.column_names), std::free(d.sort_orders);
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      MUB_wstrncpy(d.index_name, index, DB_INDEX_NAME_LEN - 1);
      // Only 'N' marks an index as not unique; any other flag, an empty one included, counts as
      // unique.
      d.unique = unique[0] == 'N' ? 0 : 1;
      found.push_back(d);
      last_number = number;
    }
    DB_INDEX_DESC& d = found.back();
    // The DBMS's own limit for one index; a longer list is no index this reader knows.
    if (d.column_count >= table_catalogue::kIndexColumns) {
      rc = QO_INVALID_PARAM_VALUE;
      break;
    }
    // The copy stops one unit short of the row's width and the rows come from calloc, so the last
    // unit remains zero.
    MUB_wstrncpy(d.column_names[d.column_count], column, DB_INDEX_COLUMN_LEN - 1);
    d.sort_orders[d.column_count] = 1;
    ++d.column_count;
  }
  cursor.close();
  // Running out of rows is the only successful end, also for a table without indexes. Any other
  // code discards what was collected.
  if (rc != QO_NO_MORE_ROWS) {
    drop();
    return TD_EXIT(inst, rc);
  }
  *indexes = static_cast<DB_INDEX_DESC*>(std::calloc(found.empty() ? 1 : found.size(), sizeof(DB_INDEX_DESC)));
  // At least one element is requested, so a null here means lack of memory and not an empty list;
  // a table without indexes yields a valid pointer and a count of 0.
  if (!*indexes) {
    drop();
    return TD_EXIT(inst, QO_OUT_OF_MEMORY);
  }
  // A flat copy that moves the column_names and sort_orders pointers to the caller's array. drop()
  // must not run after this point.
  if (!found.empty()) std::memcpy(*indexes, found.data(), found.size() * sizeof(DB_INDEX_DESC));
  *count = int32_t(found.size());
  return TD_EXIT(inst, 0);
}

// The table name is split only to find its database; the table part takes no part in the query. A
// null owner gives -1, and the caller's buffer is emptied before the remaining checks, so a failed
// call leaves an empty string.
int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (!owner) return TD_EXIT(inst, -1);
  owner[0] = 0;
  if (!table) return TD_EXIT(inst, QO_INVALID_POINTER);
  VYRWCHAR database[TD_OWNER_LEN + 1] = {}, name[TD_TABLE_LEN + 1] = {}, found[TD_OWNER_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, database, name)) return TD_EXIT(inst, rc);
  const vyr::common::CursorParam marker[] = {{DB_CT_NSTRING, 32}};
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, TD_OWNER_LEN - 1}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, table_catalogue::kOwnerSql, marker);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setWString(1, 0, database);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getWString(1, nullptr, found, TD_OWNER_LEN);
  cursor.close();
  // No row means that the database is not in the dictionary, reported as a missing table. Other
  // cursor errors are merged into QO_DB_IO_ERROR, whereas a failure to parse the name keeps its
  // own code.
  if (rc == QO_NO_MORE_ROWS) return TD_EXIT(inst, QO_TABLE_NOEXIST);
  if (rc != 0) return TD_EXIT(inst, QO_DB_IO_ERROR);
  // The last unit is written whatever the name's length, so the caller's buffer must hold at least
  // TD_OWNER_LEN units.
  MUB_wstrncpy(owner, found, TD_OWNER_LEN - 1);
  owner[TD_OWNER_LEN - 1] = 0;
  return TD_EXIT(inst, 0);
}

int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *text = nullptr;
  // An object name cannot be bound as a parameter, so it is joined to the statement text and has
  // to pass this check first.
  if (int rc = light_check_sql_name(view)) return TD_EXIT(inst, rc);
  std::u16string sql = u"SHOW VIEW ";
  sql += view;
  sql += u" ";
  // The text whole: a view's text has no fixed bound.
  const vyr::common::CursorParam columns[] = {{DB_CT_NCLOB, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return TD_EXIT(inst, QO_VIEW_NOEXIST);
  std::u16string whole;
  unsigned char piece[2048];
  while (rc == 0) {
    int ind = 0;
    int32_t got = 0;
    // Reads up to 2048 bytes a turn; got counts bytes and is halved to UTF-16 units. A text of
    // 5000 bytes arriving in full pieces adds 1024, 1024 and 452 units. A NULL value or an empty
    // piece ends the loop with rc still 0, so a NULL text comes back as an empty string.
    rc = cursor.getBlobSegment(1, int32_t(sizeof piece), &ind, &got, piece);
    if (rc != 0 || ind == vyr::common::kCursorNull || got <= 0) break;
    whole.append(reinterpret_cast<const char16_t*>(piece), size_t(got) / 2);
  }
  cursor.close();
  if (rc != 0) return TD_EXIT(inst, rc);
  *text = table_catalogue::copy(whole.c_str());
  if (!*text) return TD_EXIT(inst, QO_OUT_OF_MEMORY);
  return TD_EXIT(inst, 0);
}

int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* /*user*/, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The user argument is ignored here. rc is kept while db_get_access_info_clear runs, so the
  // clearing happens after a failed lookup too and the lookup's code is still the one returned.
  int rc = db_get_access_info_table(inst, nullptr, table, mask);
  db_get_access_info_clear(inst);
  return TD_EXIT(inst, rc);
}

int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // Same sequence as DB_table_get_permissions, but for a named user; note that this lookup takes
  // the table before the user.
  int rc = db_get_access_info_tableEx(inst, table, user, mask);
  db_get_access_info_clear(inst);
  return TD_EXIT(inst, rc);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
