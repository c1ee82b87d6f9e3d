// The table catalogue read from HANA's public catalogue views: listings of tables and
// views, indexes, the owner of a table, the text of a view and the caller's privileges.
// Every query runs on its own short-lived statement.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "tables/hn_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define HN_FAMILY "dbtable_io"

namespace vyr::hana {

namespace catalogue {

// Tables and views of every schema but the DBMS's own, and no name holding a point.
constexpr const char16_t* kTableList =
    u" SELECT DISTINCT t.schema_name, t.table_name  FROM public.tables t  WHERE (t.schema_name NOT LIKE '_SYS%' AND  "
    u"      t.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN',        'SAP_REST_API', "
    u"'HANA_XS_BASE') AND t.table_name NOT LIKE '%.%')  UNION  SELECT DISTINCT v.schema_name, v.view_name  FROM "
    u"public.views v  WHERE (v.schema_name NOT LIKE '_SYS%' AND         v.schema_name  NOT IN ('SYS', 'SAP_XS_LM', "
    u"'UIS', 'SAP_HANA_ADMIN',         'SAP_REST_API', 'HANA_XS_BASE') AND v.view_name NOT LIKE '%.%')";
// The same, each with its ST_ columns: one row per spatial column.
constexpr const char16_t* kSpatialTableList =
    u" SELECT vt1.schema_name, vt1.table_name, vt2.column_name, vt2.data_type_name  FROM ( (SELECT DISTINCT "
    u"t.schema_name, t.table_name          FROM public.tables t          WHERE (t.schema_name NOT LIKE '_SYS%' AND  "
    u"               t.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN', 'SAP_REST_API', "
    u"'HANA_XS_BASE') AND                 t.table_name NOT LIKE '%.%')          UNION          SELECT DISTINCT "
    u"v.schema_name, v.view_name          FROM public.views v          WHERE (v.schema_name NOT LIKE '_SYS%' AND    "
    u"             v.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN', 'SAP_REST_API', "
    u"'HANA_XS_BASE') AND                 v.view_name NOT LIKE '%.%'))          AS vt1         LEFT OUTER JOIN     "
    u"    (SELECT DISTINCT tc.schema_name, tc.table_name, tc.column_name, tc.data_type_name          FROM "
    u"public.table_columns tc          WHERE (tc.data_type_name LIKE 'ST_%')          UNION          SELECT "
    u"DISTINCT vc.schema_name, vc.view_name, vc.column_name, vc.data_type_name          FROM public.view_columns vc "
    u"         WHERE (vc.data_type_name LIKE 'ST_%'))          AS vt2         ON ( vt1.schema_name = vt2.schema_name "
    u"AND              vt1.table_name = vt2.table_name ) ) ";
// Grouped by the index's own id and ordered by column position: a composite index keeps
// its column order and unnamed indexes stay apart.
constexpr const char16_t* kIndexList =
    u" SELECT    index_oid,   COALESCE(index_name,'(Unnamed Index)') AS idx_name ,   column_name,   constraint,    "
    u"ascending_order  FROM index_columns  WHERE schema_name = ? AND        table_name = ?  ORDER BY "
    u"index_oid,position ";
// In this query and the next the schema is the first marker and the name the second, the order in
// which both callers bind them.
constexpr const char16_t* kOwnerSql = u" SELECT owner_name FROM   ownership  WHERE  schema_name = ? AND object_name = ?";
constexpr const char16_t* kViewSql = u" SELECT definition FROM views  WHERE schema_name = ? AND view_name = ?";
// Each right counts once however many grantors gave it: the maximum of each bit, never
// the sum of the rows (two grants of SELECT must not read as UPDATE). The grantee is the
// user, the schema the table's owner.
constexpr const char16_t* kMaskHead =
    u" SELECT MAX (CASE privilege WHEN 'SELECT' THEN 2 ELSE 0 END) +        MAX (CASE privilege WHEN 'INSERT' THEN 8 "
    u"ELSE 0 END) +        MAX (CASE privilege WHEN 'UPDATE' THEN 4 ELSE 0 END) +        MAX (CASE privilege WHEN "
    u"'DELETE' THEN 16 ELSE 0 END) AS mask  FROM   PUBLIC.GRANTED_PRIVILEGES ";
// This form has three markers with the grantee first, the next one only two. The text chosen and
// the optional bind in db_get_access_info_tableEx must change together.
constexpr const char16_t* kForUser = u" WHERE  GRANTEE = ? AND SCHEMA_NAME = ? AND OBJECT_NAME = ?";
constexpr const char16_t* kForCurrentUser = u" WHERE  GRANTEE = CURRENT_USER AND SCHEMA_NAME = ? AND OBJECT_NAME = ?";
// Sizes the column arrays of each index description and is the limit checked before a column is
// written.
constexpr int32_t kIndexColumns = 64;
// The sum of the bits in kMaskHead: 2 for SELECT, 4 for UPDATE, 8 for INSERT and 16 for DELETE.
constexpr int32_t kAllPrivileges = 30;
// Taken as the minimum and, negated, as the maximum, so an extent built from it is empty: its
// minimum lies above its maximum.
constexpr double kEmptyMin = 9.999e35;

// Compared without regard to case. A spatial type outside this list, such as
// ST_GEOMETRYCOLLECTION, still counts as spatial but gets kind 0.
const char16_t* const kKnownGeometryTypes[] = {u"ST_GEOMETRY",        u"ST_POINT",   u"ST_MULTIPOINT",
                                               u"ST_LINESTRING",      u"ST_MULTILINESTRING", u"ST_POLYGON",
                                               u"ST_MULTIPOLYGON"};

// The zeroed extra element is the terminator. The copy comes from calloc and must be released with
// free; null means there was no memory.
VYRWCHAR* copy(const std::u16string& text) {
  auto* out = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
  if (out) std::memcpy(out, text.data(), sizeof(VYRWCHAR) * text.size());
  return out;
}

std::u16string qualified(const VYRWCHAR* owner, const VYRWCHAR* table) {
  return vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
}

// The caller's array of texts, or -12 with nothing handed out.
int hand_out(std::vector<VYRWCHAR*>& texts, VYRWCHAR*** out) {
  // An empty list succeeds without touching *out, so callers set it to null beforehand.
  if (texts.empty()) return 0;
  *out = static_cast<VYRWCHAR**>(std::calloc(texts.size(), sizeof(VYRWCHAR*)));
  // The texts are freed here and the vector emptied, so a later drop of the same vector by the
  // caller does nothing rather than freeing twice.
  if (!*out) {
    for (VYRWCHAR* t : texts) std::free(t);
    texts.clear();
    return QO_OUT_OF_MEMORY;
  }
  // Only the pointers are copied. From here the caller's array owns the texts, and dropping the
  // vector as well is right only when that array is withdrawn.
  std::memcpy(*out, texts.data(), texts.size() * sizeof(VYRWCHAR*));
  return 0;
}

void drop(std::vector<VYRWCHAR*>& texts) {
  for (VYRWCHAR* t : texts) std::free(t);
  texts.clear();
}

int32_t geometry_kind(const VYRWCHAR* type_name) {
  for (const char16_t* known : kKnownGeometryTypes)
    if (vyr::core::wcasecmp(type_name, known) == 0) return HN_STORAGE_ST_GEOMETRY;
  return 0;
}

// One pair of enclosing double quotes removed: the catalogue keeps names without them.
void unquote(VYRWCHAR* name) {
  size_t n = vyr::core::wlen(name);
  // A name of seven characters such as "Roads" with its quotes keeps the five inside and gets its
  // terminator at index 5. A lone quote is left as it is, and quotes within the name are not
  // touched.
  if (n < 2 || name[0] != u'"' || name[n - 1] != u'"') return;
  std::memmove(name, name + 1, sizeof(VYRWCHAR) * (n - 2));
  name[n - 2] = 0;
}

}  // namespace catalogue

// Builds the privilege mask in one of two ways: the table's owner gets the full mask without a
// query, anyone else the sum of the rights granted to them by name. A null user means the
// connected one. The mask is 0 on every failure.
int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* mask) {
  *mask = 0;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {}, grantee[LIGHT_OWNER_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return rc;
  // The owner holds every right; a user's name alone never grants anything.
  if (MUB_wstrcasecmp(owner, user ? user : inst->current_user) == 0) {
    *mask = catalogue::kAllPrivileges;
    return 0;
  }
  catalogue::unquote(owner);
  catalogue::unquote(name);
  if (user) vyr::core::wcopy(grantee, LIGHT_OWNER_LEN + 1, user);
  HnQuery q(inst, std::u16string(catalogue::kMaskHead) + (user ? catalogue::kForUser : catalogue::kForCurrentUser));
  int32_t found = 0;
  SQLLEN indicator = 0;
  // The grantee is the first marker of the text chosen for a named user, so it has to be bound
  // before owner and name.
  if (user) q.bind(grantee, 32);
  q.bind(owner, 32).bind(name, 160).define(SQL_C_SLONG, &found, sizeof found, &indicator);
  // The result can be ignored, because fetch returns a stored error before it reads anything.
  q.execute();
  // An aggregate without GROUP BY gives one row even when no grant matches, and its sum is then
  // NULL, read below as mask 0. Two grants of SELECT and one of INSERT give 2 + 8 = 10.
  int rc = q.fetch();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return q.fail();
  *mask = indicator == SQL_NULL_DATA ? 0 : found;
  return 0;
}

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

// Lists tables and views as OWNER.TABLE, one text for each row. With no rows it succeeds with a
// count of 0 and a null array; otherwise the caller owns the array and each text in it.
int DB_table_list(DB_INSTANCE* inst, int32_t, void*, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, table[LIGHT_TABLE_LEN + 1] = {};
  HnQuery q(inst, catalogue::kTableList);
  q.define(SQL_C_WCHAR, owner, LIGHT_OWNER_LEN).define(SQL_C_WCHAR, table, LIGHT_TABLE_LEN).execute();
  std::vector<VYRWCHAR*> found;
  // The loop ends on the last row and on an error alike; the query's stored code afterwards tells
  // the two apart, and a partial list is dropped.
  while (q.fetch() == 0) {
    VYRWCHAR* name = catalogue::copy(catalogue::qualified(owner, table));
    if (!name) {
      catalogue::drop(found);
      return HN_EXIT(inst, QO_OUT_OF_MEMORY);
    }
    found.push_back(name);
  }
  if (q.rc() != 0) {
    catalogue::drop(found);
    return HN_EXIT(inst, q.fail());
  }
  int rc = catalogue::hand_out(found, names);
  if (rc == 0) *count = int32_t(found.size());
  return HN_EXIT(inst, rc);
}

// Fills three parallel arrays: entry i of names, spatial_columns and kinds describes one row. A
// table with two spatial columns takes two entries, and one without any takes a single entry with
// a null column and kind -1.
int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names || !spatial_columns || !kinds) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *count = 0;
  // None of the three selecting bits asks for nothing: only the count is set, and the three arrays
  // are left as the caller passed them.
  if (!(flags & (0x4 | 0x8 | 0x20))) return HN_EXIT(inst, 0);
  *names = nullptr;
  *spatial_columns = nullptr;
  *kinds = nullptr;
  std::u16string sql = catalogue::kSpatialTableList;
  // 0x4 alone keeps tables without a spatial column and 0x8 alone those with one. Both together,
  // or 0x20, leave the join unfiltered.
  if (!(flags & 0x20)) {
    if ((flags & 0x4) && !(flags & 0x8)) sql += u" WHERE column_name IS NULL ";
    if ((flags & 0x8) && !(flags & 0x4)) sql += u" WHERE column_name IS NOT NULL ";
  }
  // Owner, table, column: the entries of a table with several spatial columns come out side by
  // side.
  sql += u" ORDER BY 1,2,3 ";
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, table[LIGHT_TABLE_LEN + 1] = {}, column[LIGHT_COLUMN_LEN + 1] = {},
           type[LIGHT_COLUMN_LEN + 1] = {};
  SQLLEN column_ind = 0, type_ind = 0;
  HnQuery q(inst, sql);
  q.define(SQL_C_WCHAR, owner, LIGHT_OWNER_LEN)
      .define(SQL_C_WCHAR, table, LIGHT_TABLE_LEN)
      .define(SQL_C_WCHAR, column, LIGHT_COLUMN_LEN, &column_ind)
      .define(SQL_C_WCHAR, type, LIGHT_COLUMN_LEN, &type_ind)
      .execute();
  std::vector<VYRWCHAR*> found, columns;
  std::vector<int32_t> found_kinds;
  int rc = 0;
  while (rc == 0 && q.fetch() == 0) {
    // The outer join gives a NULL column for a table without a spatial one. The indicator decides
    // this, since the buffer is shared by all rows.
    const bool spatial = column_ind != SQL_NULL_DATA;
    VYRWCHAR* name = catalogue::copy(catalogue::qualified(owner, table));
    VYRWCHAR* col = spatial ? catalogue::copy(column) : nullptr;
    // Either copy may have failed, and neither is in a vector yet, so both are freed here; free
    // accepts null.
    if (!name || (spatial && !col)) {
      std::free(name);
      std::free(col);
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    found.push_back(name);
    columns.push_back(col);
    found_kinds.push_back(!spatial ? -1 : type_ind == SQL_NULL_DATA ? 0 : catalogue::geometry_kind(type));
  }
  // Running out of memory also leaves the loop, and that code must not be replaced by the query's.
  if (rc == 0 && q.rc() != 0) rc = q.fail();
  // The kinds are allocated before anything is handed out and the names go last, so once the names
  // succeed nothing further can fail.
  if (rc == 0 && !found.empty()) {
    *kinds = static_cast<int32_t*>(std::calloc(found.size(), sizeof(int32_t)));
    if (!*kinds) rc = QO_OUT_OF_MEMORY;
  }
  if (rc == 0) rc = catalogue::hand_out(columns, spatial_columns);
  if (rc == 0) {
    rc = catalogue::hand_out(found, names);
    // Only the array of columns is taken back. Its texts are still in the vector and are freed
    // once, by the drop below.
    if (rc != 0) {
      std::free(*spatial_columns);
      *spatial_columns = nullptr;
    }
  }
  if (rc != 0) {
    catalogue::drop(found);
    catalogue::drop(columns);
    std::free(*kinds);
    *kinds = nullptr;
    return HN_EXIT(inst, rc);
  }
  if (!found.empty()) std::memcpy(*kinds, found_kinds.data(), found_kinds.size() * sizeof(int32_t));
  *count = int32_t(found.size());
  return HN_EXIT(inst, 0);
}

// Folds a result with one row per index column into one record per index. The rows arrive sorted
// by index id and position, so an index is complete when the id changes. On success the caller
// owns the records and the two arrays inside each.
int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  *count = 0;
  *indexes = nullptr;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return HN_EXIT(inst, rc);
  catalogue::unquote(owner);
  catalogue::unquote(name);
  int64_t number = 0, last_number = -1;
  VYRWCHAR index[DB_INDEX_NAME_LEN + 1] = {}, column[DB_INDEX_COLUMN_LEN + 1] = {}, constraint[33] = {},
           ascending[9] = {};
  SQLLEN constraint_ind = 0;
  HnQuery q(inst, catalogue::kIndexList);
  q.define(SQL_C_SBIGINT, &number, sizeof number)
      .define(SQL_C_WCHAR, index, DB_INDEX_NAME_LEN)
      .define(SQL_C_WCHAR, column, DB_INDEX_COLUMN_LEN)
      .define(SQL_C_WCHAR, constraint, 32, &constraint_ind)
      .define(SQL_C_WCHAR, ascending, 8)
      .bind(owner, 32)
      .bind(name, 160)
      .execute();
  std::vector<DB_INDEX_DESC> found;
  // Until the final copy the vector's records own their arrays, which a plain vector of structs
  // would not free by itself.
  auto drop = [&]() {
    for (DB_INDEX_DESC& d : found) std::free(d.column_names), std::free(d.sort_orders);
  };
  int rc = 0;
  while (rc == 0 && q.fetch() == 0) {
    // Ids 10, 10, 12 give two records, the first with two columns and the second with one. The
    // test for an empty list opens the first record whatever its id is.
    if (found.empty() || number != last_number) {
      DB_INDEX_DESC d{};
      d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
          std::calloc(catalogue::kIndexColumns, sizeof(VYRWCHAR[DB_INDEX_COLUMN_LEN])));
      d.sort_orders = static_cast<int32_t*>(std::calloc(catalogue::kIndexColumns, sizeof(int32_t)));
      if (!d.column_names || !d.sort_orders) {
        std::free(d.column_names), std::free(d.sort_orders);
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      // The name and the uniqueness are taken from the first row of the index only; later rows add
      // just a column and its order.
      vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, index);
      const std::u16string kind = constraint_ind == SQL_NULL_DATA ? u"" : vyr::core::wstr(constraint);
      // A NULL constraint marks an ordinary index. Any constraint text containing UNIQUE counts,
      // and so does a primary key, whose text lacks that word.
      d.unique = constraint_ind != SQL_NULL_DATA && (kind.find(u"UNIQUE") != std::u16string::npos ||
                                                     vyr::core::wcasecmp(constraint, u"PRIMARY KEY") == 0);
      found.push_back(d);
      last_number = number;
    }
    DB_INDEX_DESC& d = found.back();
    // The DBMS's own limit for one index; a longer list is no index this reader knows.
    if (d.column_count >= catalogue::kIndexColumns) {
      rc = QO_INVALID_PARAM_VALUE;
      break;
    }
    vyr::core::wcopy(d.column_names[d.column_count], DB_INDEX_COLUMN_LEN, column);
    // 1 stands for ascending; any other text than TRUE gives 0.
    d.sort_orders[d.column_count] = vyr::core::wcasecmp(ascending, u"TRUE") == 0 ? 1 : 0;
    ++d.column_count;
  }
  // A lost connection keeps its own code, and every other failure of the query is reported as an
  // I/O error. The call to fail also puts the diagnostic in the instance's error record.
  if (rc == 0 && q.rc() != 0) rc = q.fail() == QO_DB_CONNECTION_LOST ? QO_DB_CONNECTION_LOST : QO_DB_IO_ERROR;
  // One zeroed record is allocated even for a table without indexes, so success always gives a
  // non-null pointer, with a count of 0.
  if (rc == 0) {
    *indexes = static_cast<DB_INDEX_DESC*>(std::calloc(found.empty() ? 1 : found.size(), sizeof(DB_INDEX_DESC)));
    if (!*indexes) rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0) {
    drop();
    return rc == QO_OUT_OF_MEMORY ? rc : HN_EXIT(inst, rc);
  }
  // The copy is shallow and hands the inner arrays to the caller, so drop must not run after it.
  if (!found.empty()) std::memcpy(*indexes, found.data(), found.size() * sizeof(DB_INDEX_DESC));
  *count = int32_t(found.size());
  return HN_EXIT(inst, 0);
}

// HANA keeps its spatial indexes by itself: there is none to describe.
int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, SPATIAL_INDEX_INFO* info) {
  if (!inst) return QO_INVALID_POINTER;
  // The record is optional. When given, it is zeroed and gets an empty extent on every axis,
  // although the answer is always that no index exists.
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->minx = info->miny = info->minz = info->minm = catalogue::kEmptyMin;
    info->maxx = info->maxy = info->maxz = info->maxm = -catalogue::kEmptyMin;
  }
  return HN_EXIT(inst, QO_INDEX_NOEXIST);
}

int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!owner) return HN_EXIT(inst, QO_FAILURE);
  // Emptied before the first check that can fail, so the caller reads an empty owner after any
  // later error.
  owner[0] = 0;
  if (!table) return HN_EXIT(inst, QO_INVALID_POINTER);
  VYRWCHAR schema[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {}, found[LIGHT_OWNER_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, schema, name)) return HN_EXIT(inst, rc);
  catalogue::unquote(schema);
  catalogue::unquote(name);
  SQLLEN indicator = 0;
  HnQuery q(inst, catalogue::kOwnerSql);
  q.define(SQL_C_WCHAR, found, LIGHT_OWNER_LEN, &indicator).bind(schema, 32).bind(name, 160).execute();
  int rc = q.fetch();
  if (rc == QO_NO_MORE_ROWS) return HN_EXIT(inst, QO_TABLE_NOEXIST);
  if (rc != 0) {
    // Called for the diagnostic it records; its code is dropped in favour of the general I/O
    // error.
    q.fail();
    return HN_EXIT(inst, QO_DB_IO_ERROR);
  }
  // A row with a NULL owner is a failure, unlike no row at all, which means the table does not
  // exist.
  if (indicator == SQL_NULL_DATA) return HN_EXIT(inst, QO_FAILURE);
  vyr::core::wcopy(owner, HN_NAME_LEN, found);
  return HN_EXIT(inst, 0);
}

int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  VYRWCHAR schema[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, view, inst->current_user, nullptr, schema, name)) return HN_EXIT(inst, rc);
  catalogue::unquote(schema);
  catalogue::unquote(name);
  HnQuery q(inst, catalogue::kViewSql);
  // The definition is not given a fixed buffer: it is declared as long text here and read in full
  // after the row is fetched.
  q.bind(schema, 32).bind(name, 160).define_long_text().execute();
  int rc = q.fetch();
  if (rc == QO_NO_MORE_ROWS) return HN_EXIT(inst, QO_VIEW_NOEXIST);
  if (rc != 0) return HN_EXIT(inst, q.fail());
  // The text whole: a view's text has no fixed bound.
  std::u16string whole;
  bool null = false;
  // A NULL or empty definition is reported like a missing view, so success always comes with a
  // text, which the caller must free.
  if ((rc = q.long_text(1, &whole, &null)) != 0) return HN_EXIT(inst, rc);
  if (null) return HN_EXIT(inst, QO_VIEW_NOEXIST);
  if (whole.empty()) return HN_EXIT(inst, QO_VIEW_NOEXIST);
  *text = catalogue::copy(whole);
  return HN_EXIT(inst, *text ? 0 : QO_OUT_OF_MEMORY);
}

int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  // Cleared here because the lookup makes no query when the user owns the table, and the query's
  // constructor is what would otherwise clear the record.
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, db_get_access_info_tableEx(inst, table, nullptr, mask));
}

// As above for a named user; a null user is accepted and means the connected one.
int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, db_get_access_info_tableEx(inst, table, user, mask));
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
