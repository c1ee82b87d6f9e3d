// The table catalogue from Altibase's dictionary: the listings a user may see, column
// descriptions with their defaults, unique and autoincrement columns, indexes, primary
// keys, the owner of a table and the text of a view. Dictionary names are upper case and
// every name parameter is compared as UPPER(?), so names reach the DBMS as given.
#include <cstdlib>
#include <cstring>
#include <string>
#include <span>
#include <vector>

#include "catalog/ab_names.h"
#include "catalog/ab_privileges.h"
#include "stream/ab_geometry.h"
#include "stream/ab_stream.h"
#include "tables/ab_table.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_indexes.h"
#include "vyr/light/light_privileges.h"
#include "vyr/light/light_probe.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/light/odbc/light_listing.h"
#include "vyr/light/odbc/light_table_ddl.h"

namespace vyr::altibase {

namespace {

// Tables and views of users other than SYSTEM_ and STO that the current user may see:
// its own, all with system privilege 224 or as SYS, else those it may select from.
constexpr const char16_t* kVisible =
    u" WHERE  u.user_name NOT IN ('SYSTEM_','STO') AND        (u.user_id = USER_ID() OR         EXISTS (SELECT "
    u"priv_id                  FROM   system_.sys_grant_system_                 WHERE  priv_id = 224 AND         "
    u"               grantee_id = USER_ID()) OR         USER_NAME() = 'SYS' OR         EXISTS (SELECT priv_id      "
    u"           FROM   system_.sys_grant_object_                 WHERE  priv_id = 107 AND                        "
    u"grantee_id = USER_ID() AND                        obj_id = t.table_id AND                        obj_type IN "
    u"('T','V')))";
// Joined straight after system_.sys_users_ u. The aliases u and t are the ones kVisible tests, so
// kVisible has to come later in the same statement.
constexpr const char16_t* kTablesOfUsers =
    u"        INNER JOIN        (SELECT table_name,table_id,user_id         FROM   system_.sys_tables_          "
    u"WHERE table_type IN ('T','V')) t        ON (u.user_id = t.user_id)";
// The outer join keeps tables that have no geometry, with a NULL column_name. A table with two
// geometry columns yields two rows. 10003 is the type number of AB_SQL_GEOMETRY.
constexpr const char16_t* kGeometryColumns =
    u"        LEFT OUTER JOIN        (SELECT column_name,table_id         FROM   system_.sys_columns_          WHERE "
    u" data_type = 10003) c        ON (t.table_id = c.table_id)";
// The order matters: DB_table_describe_indexes starts a new index when the name changes and
// appends columns as they come, so an index's rows must lie together and in column position.
constexpr const char16_t* kIndexSql =
    u"SELECT i.index_name,c.column_name,i.is_unique,ic.sort_order FROM   system_.sys_users_ u       INNER JOIN       "
    u"system_.sys_tables_ t       ON (u.user_id = t.user_id)       INNER JOIN       system_.sys_indices_ i       ON "
    u"(t.table_id = i.table_id)       INNER JOIN       system_.sys_index_columns_ ic       ON (i.index_id = "
    u"ic.index_id)       INNER JOIN       system_.sys_columns_ c       ON (ic.column_id = c.column_id) WHERE  "
    u"u.user_name = UPPER(?) AND       t.table_name = UPPER(?) ORDER BY i.index_name,ic.index_col_order";
// The dictionary keeps the text of a view in pieces. They are joined exactly as they arrive, so
// without the order by seq_no the statement would be scrambled.
constexpr const char16_t* kViewSql =
    u" SELECT v.parse FROM   system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON (u.user_id "
    u"= t.user_id)        INNER JOIN        system_.sys_view_parse_ v        ON (t.table_id = v.view_id) WHERE  "
    u"u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        t.table_type = 'V' ORDER BY v.seq_no";
// COUNT(*) gives one row even for a table that does not exist. Zero therefore covers both a
// missing name and a plain table.
constexpr const char16_t* kIsViewSql =
    u" SELECT COUNT(*) FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON (t.user_id "
    u"= u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        t.table_type = 'V'";
constexpr const char16_t* kPrimaryKeySql =
    u" SELECT co.constraint_name,c.column_name,ic.index_col_order FROM   system_.sys_users_ u        INNER JOIN      "
    u"  system_.sys_tables_ t        ON (u.user_id = t.user_id)        INNER JOIN        system_.sys_constraints_ co "
    u"       ON (t.table_id = co.table_id)        INNER JOIN        system_.sys_index_columns_ ic        ON "
    u"(co.index_id = ic.index_id)        INNER JOIN        system_.sys_columns_ c        ON (ic.column_id = "
    u"c.column_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        co.constraint_type = "
    u"3 ORDER BY ic.index_col_order";
constexpr const char16_t* kDefaultsSql =
    u" SELECT c.column_name,c.default_val FROM   system_.sys_columns_ c        INNER JOIN        system_.sys_tables_ "
    u"t        ON (c.table_id = t.table_id)        INNER JOIN        system_.sys_users_ u        ON (c.user_id = "
    u"u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        c.default_val IS NOT "
    u"NULL";
// column_cnt = 1 leaves out indexes over several columns: a unique index on (A, B) says nothing
// about A or B alone.
constexpr const char16_t* kUniqueSql =
    u" SELECT c.column_name FROM   system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON "
    u"(u.user_id = t.user_id)        INNER JOIN        system_.sys_indices_ i        ON (t.table_id = i.table_id)    "
    u"    INNER JOIN        system_.sys_index_columns_ ic        ON (i.index_id = ic.index_id)        INNER JOIN     "
    u"   system_.sys_columns_ c        ON (ic.column_id = c.column_id) WHERE  u.user_name = UPPER(?) AND        "
    u"t.table_name = UPPER(?) AND        i.is_unique = 'T' AND i.column_cnt = 1";
// A column counts as autoincrement by its comment alone. The comment text is the third marker,
// after owner and table, and is compared exactly.
constexpr const char16_t* kAutoincrementSql =
    u" SELECT column_name FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) "
    u"AND        comments = ?";
// Must equal the stored column comment to the letter. DB_table_set_autoincrement with flag 0
// overwrites that comment with a blank, after which kAutoincrementSql no longer finds the column.
constexpr const char16_t* kAutoincrementMarker = u"Tulo auto-incrementing";
// Slots allocated for the column names and sort orders of each index. DB_table_describe_indexes
// refuses a further column instead of writing past them.
constexpr int32_t kIndexColumns = 64;
constexpr int kDefaultChars = 4000;

// Handed to light_list_tables and light_list_spatial_tables as their name builder, which is why it
// takes an instance it does not use. The result is a heap copy, since the local buffer ends with
// the call.
VYRWCHAR* qualified(DB_INSTANCE*, const VYRWCHAR* owner, const VYRWCHAR* table) {
  VYRWCHAR name[LIGHT_OWNER_LEN + LIGHT_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, owner, table, name);
  return MUB_wstrdup(name);
}

// Prepares a dictionary query bound to owner and table, each with its own length; the
// columns read as the caller names them.
int open_query(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const char16_t* sql, const VYRWCHAR* owner,
               const VYRWCHAR* table, std::span<const vyr::common::CursorParam> columns = {},
               int32_t table_size = 160, std::span<const vyr::common::CursorParam> more_markers = {}) {
  // The owner is marker 1 and the table marker 2, so the first entry of more_markers is marker 3,
  // and the caller must set its value before it executes.
  std::vector<vyr::common::CursorParam> markers = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, table_size}};
  markers.insert(markers.end(), more_markers.begin(), more_markers.end());
  // Each step runs only if the one before it succeeded. The query is left prepared and bound but
  // not executed; that is for the caller or for the reader it passes the cursor to.
  int rc = cursor->prepareWithParams(inst, nullptr, sql, markers);
  if (rc == 0 && !columns.empty()) rc = cursor->readColumnsAs(columns);
  if (rc == 0) rc = cursor->setWString(1, 0, owner);
  if (rc == 0) rc = cursor->setWString(2, 0, table);
  return rc;
}

// The end of a listing query: its rows read, or its failure (the DBMS's in the extended
// error).
int finish(vyr::odbc::CliCursor* cursor, int rc) {
  // Closes on failure too, so callers can leave their loop with any code. Running out of rows is
  // the normal end and becomes 0, which also makes an empty result a success.
  cursor->close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// A name without an owner belongs to the current user.
int split(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner, VYRWCHAR* name) {
  return db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name);
}

// Callback of light_metadata_columns for one geometry column. It looks the column up by owner,
// table and column name, so all three must already be in the record.
int shape_flags_probe(DB_INSTANCE* inst, DB_TABLE_METADATA* m, int32_t position) {
  DB_COLUMN_METADATA& c = m->columns[position];
  return db_table_get_spatial_col_eflags(inst, m->owner, m->table_name, c.name, &c.shape_flags);
}

}  // namespace

// The rule is shared by describing, creating and altering. An INTEGER with 0 decimal digits, NOT
// NULL and no default qualifies; the same column with default 0 does not. A null default and an
// empty one both count as none.
bool db_qualifies_as_autoincrement(const DB_COLUMN_METADATA& c) {
  return (c.column_type == DB_CT_INTEGER || c.column_type == DB_CT_INT64) && c.decimal_digits == 0 && !c.nullable &&
         (!c.default_text || !c.default_text[0]);
}

// The shared routine resolves the table and is given this build's db_describe_select, so column
// types follow the same mapping as those of a query.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns) {
  return vyr::light::db_table_describe_with(inst, table, count, columns, db_describe_select);
}

// Needs owner and table_name filled in first, because the table is described under its qualified
// name. The definitions found are then turned into the columns of m, with shape_flags_probe asked
// about geometry.
int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  const std::u16string table = std::u16string(m->owner) + u"." + m->table_name;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = db_table_describe_from_dbms(inst, table.c_str(), &count, &defs)) return rc;
  return light_metadata_columns(inst, m, defs, count, AB_STORAGE_GEOMETRY, shape_flags_probe);
}

// Works in place, which is possible because the write position stays behind the read position.
// 'it''s' becomes it's: the doubled quote is written once and the last, single quote ends the
// text. Whatever follows the closing quote is cut off. A null, or a text that does not begin with
// a quote such as 5 or SYSDATE, is left alone.
void S_unquote_default_value(VYRWCHAR* text) {
  if (!text || text[0] != u'\'') return;
  int32_t out = 0;
  for (int32_t in = 1; text[in]; ++in) {
    if (text[in] == u'\'') {
      if (text[in + 1] != u'\'') break;
      ++in;
    }
    text[out++] = text[in];
  }
  text[out] = 0;
}

// Only columns that have a default come back from the query; the others keep the default_text they
// had. The columns of m must be described before this runs.
int S_table_describe_extended_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  VYRWCHAR column[LIGHT_COLUMN_LEN + 1] = {};
  std::vector<VYRWCHAR> value(kDefaultChars + 1);
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, LIGHT_COLUMN_LEN - 1},
                                              {DB_CT_NSTRING, int32_t(kDefaultChars) - 1}};
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor, kDefaultsSql, m->owner, m->table_name, columns);
  if (rc == 0) rc = cursor.execute();
  // execute() already stands on the first row, so the body reads before it fetches. The step
  // expression fetches only while rc is 0; otherwise an out-of-memory code set in the body would
  // be overwritten by the next fetch.
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    rc = cursor.getWString(1, nullptr, column, LIGHT_COLUMN_LEN);
    if (rc == 0) rc = cursor.getWString(2, nullptr, value.data(), kDefaultChars);
    if (rc != 0) break;
    for (int32_t i = 0; i < m->column_count; ++i) {
      DB_COLUMN_METADATA& c = m->columns[i];
      if (MUB_wstrcmp(c.name, column) != 0) continue;
      // Releases the former text first, so describing the same record twice does not leak it.
      std::free(c.default_text);
      c.default_text = MUB_wstrdup(value.data());
      // After a failed copy default_text is null, which S_unquote_default_value accepts. The inner
      // break then ends only the search for the column, and the outer loop stops on rc.
      if (!c.default_text) rc = QO_OUT_OF_MEMORY;
      S_unquote_default_value(c.default_text);
      break;
    }
  }
  return finish(&cursor, rc);
}

// Sets flags and does not clear them. A column with two unique indexes comes twice, which does no
// harm. S_table_describe_autoincrement_columns reads these flags, so this has to run before it.
int S_table_check_unique_constraints(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  VYRWCHAR column[LIGHT_COLUMN_LEN + 1] = {};
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, LIGHT_COLUMN_LEN - 1}};
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor, kUniqueSql, m->owner, m->table_name, columns);
  if (rc == 0) rc = cursor.execute();
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    if ((rc = cursor.getWString(1, nullptr, column, LIGHT_COLUMN_LEN)) != 0) break;
    for (int32_t i = 0; i < m->column_count; ++i)
      if (light_compare_names(m->columns[i].name, column) == 0) m->columns[i].unique = 1;
  }
  return finish(&cursor, rc);
}

// First decides from the record alone whether a column could be autoincrement, and asks the
// dictionary only if one could. It relies on nullability, defaults and unique flags already being
// filled in.
int S_table_describe_autoincrement_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  bool candidate = false;
  for (int32_t i = 0; i < m->column_count; ++i) {
    // Cleared for every column before any early return, so a record used before does not keep an
    // old identity.
    m->columns[i].serial = 0;
    if (m->columns[i].unique && db_qualifies_as_autoincrement(m->columns[i])) candidate = true;
  }
  // A key of one column is as good as a unique flag. With two or more key columns none of them is
  // unique by itself, so such a key makes no candidate.
  if (!candidate && m->pk_column_count == 1) {
    for (int32_t i = 0; i < m->column_count; ++i)
      if (light_compare_names(m->columns[i].name, m->pk_columns[0]) == 0 &&
          db_qualifies_as_autoincrement(m->columns[i]))
        candidate = true;
  }
  // Most tables need no comment query at all; their serial flags stay 0.
  if (!candidate) return 0;
  VYRWCHAR column[LIGHT_COLUMN_LEN + 1] = {};
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, LIGHT_COLUMN_LEN - 1}};
  const vyr::common::CursorParam marker[] = {{DB_CT_NSTRING, 32}};
  vyr::odbc::CliCursor cursor;
  // The extra marker takes the comment text. The table size is spelled out only because the
  // markers come after it in the parameter list.
  int rc = open_query(inst, &cursor, kAutoincrementSql, m->owner, m->table_name, columns, 160, marker);
  if (rc == 0) rc = cursor.setWString(3, 0, kAutoincrementMarker);
  if (rc == 0) rc = cursor.execute();
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    if ((rc = cursor.getWString(1, nullptr, column, LIGHT_COLUMN_LEN)) != 0) break;
    for (int32_t i = 0; i < m->column_count; ++i)
      if (MUB_wstrcmp(m->columns[i].name, column) == 0) m->columns[i].serial = 1;
  }
  return finish(&cursor, rc);
}

// The cursor is handed over prepared and bound; light_metadata_read_is_view runs it and stores the
// answer in m.
int S_table_check_is_view(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  vyr::odbc::CliCursor cursor;
  if (int rc = open_query(inst, &cursor, kIsViewSql, m->owner, m->table_name, {}, 226)) return rc;
  return light_metadata_read_is_view(&cursor, m);
}

// The key's positions are 0-based here.
int S_table_describe_primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  vyr::odbc::CliCursor cursor;
  if (int rc = open_query(inst, &cursor, kPrimaryKeySql, m->owner, m->table_name)) return rc;
  return light_metadata_read_key(&cursor, m, 0);
}

int S_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* index) {
  return vyr::light::db_find_spatial_index(inst, table, column, index);
}

void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* indexes) {
  vyr::light::db_free_index_descriptions(count, indexes);
}

}  // namespace vyr::altibase

using namespace vyr::altibase;

extern "C" {

// The mask is not looked at: tables and views alike are listed, sorted by owner and then by name.
int DB_table_list(DB_INSTANCE* inst, int32_t /*mask*/, void* /*reserved*/, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  const std::u16string sql =
      std::u16string(u" SELECT u.user_name,t.table_name FROM   system_.sys_users_ u") + kTablesOfUsers + kVisible +
      u" ORDER BY 1,2";
  return light_list_tables(inst, sql.c_str(), qualified, count, names);
}

int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names || !spatial_columns || !kinds) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *count = 0;
  // With none of the three bits there is nothing to list: the count is 0, the arrays are not set
  // and no query runs.
  if (!(flags & (0x4 | 0x8 | 0x20))) return 0;
  std::u16string sql = std::u16string(u" SELECT u.user_name,t.table_name,c.column_name FROM   system_.sys_users_ u") +
                       kTablesOfUsers + kGeometryColumns + kVisible;
  // Bit 0x20 asks for everything and overrides the other two. Alone, 0x4 keeps tables without
  // geometry and 0x8 those with it; 0x4 and 0x8 together (0xC) add no condition. The conditions
  // can simply be appended because kVisible ends with its OR list in parentheses.
  if (!(flags & 0x20)) {
    if ((flags & 0x4) && !(flags & 0x8)) sql += u" AND c.column_name IS NULL ";
    if ((flags & 0x8) && !(flags & 0x4)) sql += u" AND c.column_name IS NOT NULL ";
  }
  // The third key keeps the order of a table's geometry columns fixed when it has several.
  sql += u" ORDER BY 1,2,3 ";
  return light_list_spatial_tables(inst, sql.c_str(), qualified, count, names, spatial_columns, kinds,
                                   AB_STORAGE_GEOMETRY);
}

// The registration is ignored: the description comes from the DBMS itself, which is why
// DB_table_describe_from_dbms can call straight through to here.
int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* /*registration*/, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return db_table_describe_from_dbms(inst, table, count, columns);
}

int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  return DB_table_describe(inst, table, registration, count, columns);
}

// Turns one row per index column into one entry per index. Rows (IX_A, X), (IX_A, Y), (IX_B, X)
// give two entries with column_count 2 and 1. The caller owns the array and the two arrays inside
// each entry, and gives them back through db_free_index_descriptions.
int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *count = 0;
  *indexes = nullptr;
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  if (int rc = split(inst, table, owner, name)) return rc;
  VYRWCHAR index[DB_INDEX_NAME_LEN + 1] = {}, column[DB_INDEX_COLUMN_LEN + 1] = {};
  char unique[2] = {}, order[2] = {};
  // The flags are one narrow character each, read whole and cut as the buffer cuts them.
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, DB_INDEX_NAME_LEN - 1},
                                              {DB_CT_NSTRING, DB_INDEX_COLUMN_LEN - 1},
                                              {DB_CT_STRING, 16},
                                              {DB_CT_STRING, 16}};
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor, kIndexSql, owner, name, columns);
  if (rc == 0) rc = cursor.execute();
  std::vector<DB_INDEX_DESC> found;
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    rc = cursor.getWString(1, nullptr, index, DB_INDEX_NAME_LEN);
    if (rc == 0) rc = cursor.getWString(2, nullptr, column, DB_INDEX_COLUMN_LEN);
    if (rc == 0) rc = cursor.getString(3, nullptr, unique, sizeof unique);
    if (rc == 0) rc = cursor.getString(4, nullptr, order, sizeof order);
    if (rc != 0) break;
    // Comparing with the last entry is enough because the query sorts by index name.
    if (found.empty() || MUB_wstrcmp(found.back().index_name, index) != 0) {
      DB_INDEX_DESC d{};
      d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
          std::calloc(kIndexColumns, sizeof(VYRWCHAR[DB_INDEX_COLUMN_LEN])));
      d.sort_orders = static_cast<int32_t*>(std::calloc(kIndexColumns, sizeof(int32_t)));
      MUB_wstrncpy(d.index_name, index, DB_INDEX_NAME_LEN - 1);
      // Only F means not unique; any other flag is taken as unique.
      d.unique = unique[0] == 'F' ? 0 : 1;
      // Pushed before the allocations are checked, so that if just one of them succeeded the
      // cleanup below still finds and frees it.
      found.push_back(d);
      if (!d.column_names || !d.sort_orders) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
    }
    DB_INDEX_DESC& d = found.back();
    // The DBMS's own limit for one index; a longer list is no index this reader knows.
    if (d.column_count >= kIndexColumns) {
      rc = QO_INVALID_PARAM_VALUE;
      break;
    }
    MUB_wstrncpy(d.column_names[d.column_count], column, DB_INDEX_COLUMN_LEN - 1);
    // A is ascending and stored as 1; anything else is stored as 0.
    d.sort_orders[d.column_count] = order[0] == 'A' ? 1 : 0;
    ++d.column_count;
  }
  rc = finish(&cursor, rc);
  if (rc == 0) {
    *indexes = static_cast<DB_INDEX_DESC*>(std::calloc(found.empty() ? 1 : found.size(), sizeof(DB_INDEX_DESC)));
    // At least one element is allocated, so a null here can only mean lack of memory. A table
    // without indexes gives a non-null array and a count of 0.
    if (!*indexes) rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0) {
    for (DB_INDEX_DESC& d : found) std::free(d.column_names), std::free(d.sort_orders);
    return rc;
  }
  // Copies the entries with their pointers. From here on the caller owns the inner arrays, and the
  // vector must not free them.
  if (!found.empty()) std::memcpy(*indexes, found.data(), found.size() * sizeof(DB_INDEX_DESC));
  *count = int32_t(found.size());
  return 0;
}

int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    SPATIAL_INDEX_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // Emptied before table and column are checked, so info holds defined contents on the failures
  // that follow as well.
  vyr::light::db_spatial_index_info_empty(info);
  if (!table || !column) return QO_INVALID_POINTER;
  std::u16string index;
  int rc = S_find_spatial_index(inst, table, column, &index);
  if (rc == 0) MUB_wstrncpy(info->index_name, index.c_str(), DB_SPATIAL_INDEX_NAME_LEN - 1);
  return rc;
}

// No query: the owner part of the name (the current user's by default), upper-cased.
int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner) {
  if (!inst || !table || !owner) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR database[LIGHT_NAME_LEN] = {}, part[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  // The owner is appended below, so the buffer must start empty. It also means a name that does
  // not parse leaves an empty owner.
  owner[0] = 0;
  if (int rc = DB_table_parse_name(inst, table, database, part, name)) return rc;
  MUB_wstrncat(owner, part, LIGHT_OWNER_LEN - 1);
  // Changes ASCII letters only, as in a (97) to A (65). Digits, underscores and other letters stay
  // as they are.
  for (VYRWCHAR* p = owner; *p; ++p)
    if (*p >= u'a' && *p <= u'z') *p = VYRWCHAR(*p - 32);
  return 0;
}

int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  if (int rc = split(inst, view, owner, name)) return rc;
  VYRWCHAR piece[101] = {};
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, 99}};
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor, kViewSql, owner, name, columns);
  if (rc == 0) rc = cursor.execute();
  // execute() reports an empty result at once: the name is unknown or belongs to something other
  // than a view.
  if (rc == QO_NO_MORE_ROWS) return QO_VIEW_NOEXIST;
  if (rc != 0) return rc;
  SQL_STRING whole;
  db_sql_string_init(&whole);
  whole.pretty = db_sql_string_pretty_default();
  // The first row is already there after execute(), so each pass reads, appends and only then
  // fetches.
  do {
    if ((rc = cursor.getWString(1, nullptr, piece, 100)) != 0) break;
    if (db_sql_string_append_list_w(&whole, {piece}) != 0) {
      db_sql_string_free(&whole);
      return QO_OUT_OF_MEMORY;
    }
  } while ((rc = cursor.fetch()) == 0);
  // Only the end of the rows means a complete text. After any other code the part collected so far
  // is freed and the caller's pointer stays untouched; on success the buffer passes to the caller.
  if (rc != QO_NO_MORE_ROWS) {
    db_sql_string_free(&whole);
    return rc;
  }
  *text = whole.text;
  return 0;
}

// The view flag and the columns are read on each call; the mask adds 0x2 privileges, 0x4 defaults,
// unique and autoincrement flags, 0x8 the primary key, and 0x10 all of these. A failure part way
// leaves what was already allocated in metadata, so callers free it whatever the code.
int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                               DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  const VYRWCHAR* who = user ? user : inst->current_user;
  metadata->database_name[0] = 0;
  if (int rc = db_parse_table_name(inst, table, who, nullptr, metadata->owner, metadata->table_name)) return rc;
  metadata->privileges = 0;
  for (const VYRWCHAR* n : {static_cast<const VYRWCHAR*>(metadata->owner),
                            static_cast<const VYRWCHAR*>(metadata->table_name)})
    if (int rc = light_check_sql_name(n)) return rc;
  int rc = S_table_check_is_view(inst, metadata);
  if (rc == 0) rc = S_table_describe_column_metadata(inst, metadata);
  if (rc != 0) return rc;
  metadata->registered = 0;
  if (mask & (0x2 | 0x10)) {
    // The owner holds every privilege, so no query is made for it. Names are compared without
    // regard to case, as the dictionary does.
    if (MUB_wstrcasecmp(who, metadata->owner) != 0) {
      VYRWCHAR full[LIGHT_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
      DB_table_make_name(nullptr, metadata->owner, metadata->table_name, full);
      int32_t held = 0;
      rc = db_get_access_info_table(inst, nullptr, full, &held);
      // Cleared before rc is looked at, so the access information is dropped on failure too.
      db_get_access_info_clear(inst);
      if (rc != 0) return rc;
      metadata->privileges = held;
      // Without at least one of the bits 4, 8 and 16 nothing can be written, and each column is
      // marked read-only. With held = 2, for example, 2 & 28 is 0.
      if (!(held & (4 | 8 | 16)))
        for (int32_t i = 0; i < metadata->column_count; ++i) metadata->columns[i].readonly = 1;
    } else {
      metadata->privileges = LIGHT_PRIV_ALL;
    }
  }
  // The order is fixed: the autoincrement step tests the defaults and unique flags that the two
  // steps before it fill in.
  if (mask & (0x4 | 0x10)) {
    if ((rc = S_table_describe_extended_column_metadata(inst, metadata))) return rc;
    if ((rc = S_table_check_unique_constraints(inst, metadata))) return rc;
    if ((rc = S_table_describe_autoincrement_columns(inst, metadata))) return rc;
  }
  if (mask & (0x8 | 0x10)) rc = S_table_describe_primary_key(inst, metadata);
  return rc;
}

}  // extern "C"
