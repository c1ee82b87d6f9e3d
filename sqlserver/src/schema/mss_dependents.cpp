/*
 * Reads the foreign keys, indexes and XML indexes that depend on a table from SQL Server's
 * catalogue views, drops them, and builds and runs the statements that bring them back. The S_get
 * functions fill plain records, the _sql functions turn one record into text, and the S_drop and
 * S_create functions run the text through run_ddl. Reading has to come before dropping, because a
 * dropped object is gone from the catalogue and the records are then its only description. Spatial
 * index rows and check constraints are supplied by the caller. The first failing statement ends a
 * function, and what ran before it is not undone here.
 */
#include "schema/mss_dependents.h"

#include <charconv>
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// A SQL Server identifier has at most 128 characters, which leaves one for the terminator.
// CatalogQuery::text takes four times this, 516, as index filters are read through it too.
constexpr size_t kCatalogName = 129;

Text on_off(int16_t v) { return v ? u"ON" : u"OFF"; }
Text bracket(const Text& name) { return db_bracket_identifier(name); }

// The catalogue's rows of one query, read column by column by the caller.
struct CatalogQuery {
  // A successful execute already stands on the first row, so callers read columns first and fetch
  // afterwards. A query without rows shows as QO_NO_MORE_ROWS in rc.
  vyr::odbc::CliCursor cursor;
  int rc = 0;
  CatalogQuery(DB_INSTANCE* inst, const Text& sql) { rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorDefault); }
  // NULL comes back as an empty string. S_get_xml_indexes relies on this: an index with no primary
  // above it gets an empty primary name.
  int text(int16_t column, Text* out) {
    VYRWCHAR buffer[kCatalogName * 4] = {};
    int null = 0;
    const int r = cursor.getWString(column, &null, buffer, sizeof buffer / sizeof buffer[0]);
    *out = null ? Text() : vyr::core::wstr(buffer);
    return r;
  }
  // NULL comes back as 0, whatever the cursor left in the value.
  int small(int16_t column, int16_t* out) {
    int null = 0;
    *out = 0;
    const int r = cursor.getShort(column, &null, out);
    if (null) *out = 0;
    return r;
  }
};

int run_ddl(DB_INSTANCE* inst, const Text& sql) {
  vyr::odbc::CliCursor cursor;
  const int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorPrimary);
  // A definition statement yields no rows, so the end-of-rows code means that it succeeded.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Words for the action codes of sys.foreign_keys. The trailing space separates the word from the
// ON UPDATE that follows it in S_foreign_key_sql. An unknown code gives null, so that a key is
// never re-created with a guessed action.
const char16_t* action_word(int32_t action) {
  switch (action) {
    case 0: return u"NO ACTION ";
    case 1: return u"CASCADE ";
    case 2: return u"SET NULL ";
    case 3: return u"SET DEFAULT ";
    default: return nullptr;
  }
}

// Names a and b give [a],[b]; the parentheses are left to the caller.
Text joined(const std::vector<Text>& names) {
  Text out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? u"," : u"") + bracket(names[i]);
  return out;
}

}  // namespace

// Writes six decimals with a point in any locale, which matters because commas separate the values
// of a bounding box: 1.5 gives 1.500000. The largest double needs 309 digits before the point, so
// with sign, point and decimals 317 characters fit the buffer.
Text db_sql_fixed(double value) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return vyr::core::widen(std::string(buffer, r.ptr));
}

// Finds the keys of other tables, or of the table itself, that point at the column. The inner
// query picks the constraints that use the column and the outer one returns their full column
// lists, so a key over several columns comes back whole.
int S_get_referencing_foreign_keys(DB_INSTANCE* inst, const Text& table, const Text& column,
                                   std::vector<DEPENDENT_FOREIGN_KEY>* out) {
  out->clear();
  // Both names stand inside quoted literals of the query, so their quotes have to be escaped
  // first.
  const Text t = db_escape_quotes(table), c = db_escape_quotes(column);
  const Text sql =
      u"SELECT FK.name,OBJECT_SCHEMA_NAME(FKC.parent_object_id),OBJECT_NAME(FKC.parent_object_id), "
      u"FK.delete_referential_action,FK.update_referential_action, SC.name, SC2.name "
      u"FROM sys.foreign_key_columns FKC INNER JOIN sys.foreign_keys FK ON FKC.constraint_object_id = FK.object_id "
      u"INNER JOIN sys.columns SC ON SC.column_id = FKC.parent_column_id AND SC.object_id = FKC.parent_object_id "
      u"INNER JOIN sys.columns SC2 ON SC2.column_id = FKC.referenced_column_id AND SC2.object_id = "
      u"FKC.referenced_object_id WHERE FKC.referenced_object_id = OBJECT_ID('" +
      t +
      u"') AND FKC.constraint_object_id IN ( SELECT f.constraint_object_id FROM sys.foreign_key_columns f INNER JOIN "
      u"sys.columns c ON f.referenced_column_id = c.column_id AND f.referenced_object_id = c.object_id WHERE "
      u"f.referenced_object_id = OBJECT_ID('" +
      t + u"') AND c.name = '" + c + u"') ORDER BY FK.name,FKC.constraint_column_id";
  CatalogQuery q(inst, sql);
  int rc = q.rc;
  for (; rc == 0; rc = q.cursor.fetch()) {
    Text name, schema, referencing, column_name, referenced_name;
    int16_t del = 0, upd = 0;
    if ((rc = q.text(1, &name)) || (rc = q.text(2, &schema)) || (rc = q.text(3, &referencing)) ||
        (rc = q.small(4, &del)) || (rc = q.small(5, &upd)) || (rc = q.text(6, &column_name)) ||
        (rc = q.text(7, &referenced_name)))
      return rc;
    // The query is sorted by key name, so the rows of a key follow one another and a changed name
    // starts a new record. Without that order one key would be split over several records.
    if (out->empty() || out->back().name != name) {
      DEPENDENT_FOREIGN_KEY k;
      k.name = name;
      k.table = schema + u"." + referencing;
      k.delete_action = del, k.update_action = upd;
      out->push_back(std::move(k));
    }
    // The two lists pair up by position: a key (a, b) that references (x, y) gives columns {a, b}
    // and referenced {x, y}, in the order of constraint_column_id.
    out->back().columns.push_back(column_name);
    out->back().referenced.push_back(referenced_name);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Returns the clustered and nonclustered indexes that use the column in any role, or those of the
// whole table when the column is empty. As with foreign keys, the inner query picks the indexes
// and the outer one brings all their columns.
int S_get_column_indexes(DB_INSTANCE* inst, const Text& table, const Text& column, std::vector<DEPENDENT_INDEX>* out) {
  out->clear();
  const bool azure = inst->azure != 0;
  const Text t = db_escape_quotes(table);
  bool empty = false;
  if (azure && !column.empty()) {
    // Asks whether the table holds a row at all; the answer is needed only for the clustered index
    // test below.
    CatalogQuery top(inst, u"SELECT TOP 1 " + bracket(column) + u" FROM " + table);
    if (top.rc == QO_NO_MORE_ROWS) empty = true;
    else if (top.rc != 0) return top.rc;
  }
  // Included columns, the filter and the partitioning column come along, so a re-created
  // index is the index that was there.
  Text sql = azure ? u"SELECT IDX.name, IDX.type, IDX.is_unique, IDX.is_primary_key, "
                   : u"SELECT IDX.name, DS.name, IDX.type, IDX.is_unique, IDX.is_primary_key, ";
  sql += u"IDX.is_unique_constraint,IDX.allow_page_locks, IDX.ignore_dup_key, IDX.fill_factor, IDX.is_padded, "
         u"IDX.allow_row_locks, SC.name, IC.is_descending_key, IC.is_included_column, IC.key_ordinal, "
         u"IC.partition_ordinal, IDX.filter_definition ";
  sql += azure ? u"FROM sys.indexes IDX "
               : u"FROM sys.indexes IDX INNER JOIN sys.data_spaces DS ON DS.data_space_id = IDX.data_space_id ";
  sql += u"INNER JOIN sys.index_columns IC ON IDX.index_id = IC.index_id AND IDX.object_id = IC.object_id "
         u"INNER JOIN sys.columns SC ON IC.object_id = SC.object_id AND IC.column_id = SC.column_id "
         u"WHERE IDX.object_id = OBJECT_ID('" +
         t + u"') AND IDX.index_id IN ( SELECT IC2.index_id FROM sys.index_columns IC2 INNER JOIN sys.columns SC2 "
             u"ON IC2.object_id = SC2.object_id AND IC2.column_id = SC2.column_id WHERE IC2.object_id = OBJECT_ID('" +
         t + u"')";
  sql += column.empty() ? u")" : u" AND SC2.name = '" + db_escape_quotes(column) + u"')";
  // Types 1 and 2 are clustered and nonclustered; XML and spatial indexes have other types and
  // their own functions. Sorting by name keeps the rows of an index together, and key_ordinal puts
  // its key columns in order.
  sql += u" AND IDX.type IN (1,2) ORDER BY IDX.name,IC.key_ordinal";
  CatalogQuery q(inst, sql);
  int rc = q.rc;
  // Without the data space name in second place the later columns move up by one: type is column 2
  // on Azure and 3 elsewhere, the filter 16 and 17. A column added to the query has to be counted
  // in here.
  const int16_t shift = azure ? 0 : 1;
  for (; rc == 0; rc = q.cursor.fetch()) {
    Text name, data_space, column_name, filter;
    int16_t v[9] = {}, descending = 0, included = 0, key = 0, partition = 0;
    if ((rc = q.text(1, &name)) != 0) return rc;
    if (!azure && (rc = q.text(2, &data_space)) != 0) return rc;
    // The nine values lie in the order of the select list, from type to allow_row_locks, and the
    // assignments from v below depend on it.
    for (int16_t i = 0; rc == 0 && i < 9; ++i) rc = q.small(int16_t(2 + shift + i), &v[i]);
    if (rc == 0) rc = q.text(int16_t(11 + shift), &column_name);
    if (rc == 0) rc = q.small(int16_t(12 + shift), &descending);
    if (rc == 0) rc = q.small(int16_t(13 + shift), &included);
    if (rc == 0) rc = q.small(int16_t(14 + shift), &key);
    if (rc == 0) rc = q.small(int16_t(15 + shift), &partition);
    if (rc == 0) rc = q.text(int16_t(16 + shift), &filter);
    if (rc != 0) return rc;
    if (out->empty() || out->back().name != name) {
      DEPENDENT_INDEX d;
      d.name = name, d.data_space = data_space, d.filter = filter;
      d.type = v[0], d.is_unique = v[1], d.is_primary_key = v[2], d.is_unique_constraint = v[3];
      d.allow_page_locks = v[4], d.ignore_dup_key = v[5], d.fill_factor = v[6], d.is_padded = v[7];
      d.allow_row_locks = v[8];
      // On Azure a clustered index on the column is refused while the table has rows. The caller
      // learns this while reading, before anything has been dropped.
      if (azure && d.type == 1 && !column.empty() && !empty) return QO_OPERATION_NOT_AVAILABLE;
      out->push_back(std::move(d));
    }
    DEPENDENT_INDEX& d = out->back();
    // Tested apart from the roles below, because the partitioning column may also be a key column.
    // If it is neither key nor included, it is kept here alone.
    if (partition > 0) d.partition_column = column_name;
    // Included columns have key_ordinal 0 and so arrive before the keys; separate lists keep this
    // from disturbing the key order. With keys b, a and included c the rows come as c, b, a and
    // give columns {b, a} and included {c}.
    if (included) {
      d.included.push_back(column_name);
    } else if (key > 0) {
      d.columns.push_back(column_name);
      d.descending.push_back(descending);
    }
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The view is joined to itself to find the name of the primary index that a secondary one is built
// on. On Azure the list stays empty and no query is run.
int S_get_xml_indexes(DB_INSTANCE* inst, const Text& table, std::vector<DEPENDENT_XML_INDEX>* out) {
  out->clear();
  if (inst->azure) return 0;
  const Text sql =
      u"SELECT X1.name,SC.name,X1.secondary_type_desc,X2.name, X1.allow_page_locks, X1.fill_factor, X1.is_padded, "
      u"X1.allow_row_locks FROM sys.xml_indexes X1 LEFT JOIN sys.xml_indexes X2 ON X1.using_xml_index_id = "
      u"X2.index_id AND X1.object_id = X2.object_id INNER JOIN sys.index_columns IC ON X1.index_id = IC.index_id AND "
      u"X1.object_id = IC.object_id INNER JOIN sys.columns SC ON IC.object_id = SC.object_id AND IC.column_id = "
      u"SC.column_id WHERE X1.object_id = OBJECT_ID('" +
      db_escape_quotes(table) + u"') ORDER BY SC.name,X2.name";
  CatalogQuery q(inst, sql);
  int rc = q.rc;
  for (; rc == 0; rc = q.cursor.fetch()) {
    DEPENDENT_XML_INDEX x;
    if ((rc = q.text(1, &x.name)) || (rc = q.text(2, &x.column)) || (rc = q.text(3, &x.secondary_type)) ||
        (rc = q.text(4, &x.primary)) || (rc = q.small(5, &x.allow_page_locks)) || (rc = q.small(6, &x.fill_factor)) ||
        (rc = q.small(7, &x.is_padded)) || (rc = q.small(8, &x.allow_row_locks)))
      return rc;
    out->push_back(std::move(x));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The constraint belongs to the referencing table in k.table, while the table argument is the one
// referenced. Both actions are looked up before the text is written, so a failure leaves *sql as
// it was.
int S_foreign_key_sql(DB_INSTANCE* inst, const Text& table, const DEPENDENT_FOREIGN_KEY& k, Text* sql) {
  const char16_t* on_delete = action_word(k.delete_action);
  if (!on_delete) {
    MUB_print_vyrerr(inst->common.log, 0, "Unexpected error in S_create_dependencies, unknown delete action %d.\n",
                     k.delete_action);
    return QO_FAILURE;
  }
  const char16_t* on_update = action_word(k.update_action);
  if (!on_update) {
    MUB_print_vyrerr(inst->common.log, 0, "Unexpected error in S_create_dependencies, unknown update action %d.\n",
                     k.update_action);
    return QO_FAILURE;
  }
  *sql = u"ALTER TABLE " + k.table + u" ADD CONSTRAINT " + bracket(k.name) + u" FOREIGN KEY (" + joined(k.columns) +
         u") REFERENCES " + table + u"(" + joined(k.referenced) + u") ON DELETE " + on_delete + u"ON UPDATE " +
         on_update;
  return 0;
}

// Builds an ALTER TABLE for an index that belongs to a primary key or unique constraint and a
// CREATE INDEX for the others. The table name is inserted as given, so it must already be fit for
// SQL.
Text S_index_sql(bool azure, const Text& table, const DEPENDENT_INDEX& d) {
  const Text kind = d.type == 1 ? u"CLUSTERED" : u"NONCLUSTERED";
  Text sql;
  if (d.is_primary_key || d.is_unique_constraint)
    sql = u"ALTER TABLE " + table + u" ADD CONSTRAINT " + bracket(d.name) +
          (d.is_primary_key ? u" PRIMARY KEY " : u" UNIQUE ") + kind;
  else
    sql = u"CREATE " + Text(d.is_unique ? u"UNIQUE " : u"") + kind + u" INDEX " + bracket(d.name) + u" ON " + table;
  // The opening parenthesis comes with the first column, so the record needs at least one key
  // column. Keys a and b with b descending give ([a] ASC,[b] DESC).
  for (size_t i = 0; i < d.columns.size(); ++i)
    sql += (i ? u"," : u" (") + bracket(d.columns[i]) + (i < d.descending.size() && d.descending[i] ? u" DESC" : u" ASC");
  sql += u")";
  if (!d.included.empty()) sql += u" INCLUDE (" + joined(d.included) + u")";
  if (!d.filter.empty()) sql += u" WHERE " + d.filter;
  sql += u" WITH (";
  // On Azure the statement ends here: no data space was read there, and the other storage options
  // are left out.
  if (azure) return sql + u"IGNORE_DUP_KEY = " + on_off(d.ignore_dup_key) + u" ) ";
  sql += u"PAD_INDEX = " + on_off(d.is_padded) + u", ";
  // The catalogue's 0 stands for the server default, and FILLFACTOR accepts only 1 to 100, so 0 is
  // left out.
  if (d.fill_factor > 0) sql += u" FILLFACTOR = " + vyr::common::db_decimal(d.fill_factor) + u", ";
  sql += u"IGNORE_DUP_KEY = " + on_off(d.ignore_dup_key) + u", ALLOW_ROW_LOCKS = " + on_off(d.allow_row_locks) +
         u", ALLOW_PAGE_LOCKS = " + on_off(d.allow_page_locks) + u" ) ON " + bracket(d.data_space);
  // A partition scheme has to be followed by its column, as in ON [ps]([d]); a filegroup stands
  // alone.
  if (!d.partition_column.empty()) sql += u"(" + bracket(d.partition_column) + u")";
  return sql;
}

// The box is written in the order SQL Server expects, xmin, ymin, xmax, ymax, so r.box must hold
// it that way. Only the geometry schemes have one; the geography schemes cover the globe.
Text S_spatial_index_row_sql(bool azure, const Text& table, const SPATIAL_INDEX_ROW& r) {
  Text sql = u"CREATE SPATIAL INDEX " + bracket(r.index_name) + u" ON " + table + u" ( " + bracket(r.column_name) +
             u" ) USING " + r.scheme + u" WITH ( ";
  if (r.scheme == u"GEOMETRY_GRID" || r.scheme == u"GEOMETRY_AUTO_GRID")
    sql += u" BOUNDING_BOX = (" + db_sql_fixed(r.box[0]) + u"," + db_sql_fixed(r.box[1]) + u"," + db_sql_fixed(r.box[2]) +
           u"," + db_sql_fixed(r.box[3]) + u"), ";
  // The automatic grid schemes take no GRIDS. Only the second level is tested, so the four levels
  // must be filled together or left empty together.
  if (!r.levels[1].empty())
    sql += u" GRIDS = (" + r.levels[0] + u"," + r.levels[1] + u"," + r.levels[2] + u"," + r.levels[3] + u"), ";
  sql += u" CELLS_PER_OBJECT = " + vyr::common::db_decimal(r.cells_per_object);
  if (azure) return sql + u")";
  sql += u", PAD_INDEX = " + on_off(r.is_padded) + u", ";
  if (r.fill_factor > 0) sql += u" FILLFACTOR = " + vyr::common::db_decimal(r.fill_factor) + u", ";
  return sql + u"ALLOW_ROW_LOCKS = " + on_off(r.allow_row_locks) + u", ALLOW_PAGE_LOCKS = " +
         on_off(r.allow_page_locks) + u" ) ON " + bracket(r.data_space);
}

// An empty primary name makes this a primary index. A secondary one names its primary and its
// kind, as in USING XML INDEX [p] FOR PATH, so that primary must exist by then.
Text S_xml_index_sql(const Text& table, const DEPENDENT_XML_INDEX& x) {
  Text sql = u"CREATE " + Text(x.primary.empty() ? u"PRIMARY " : u"") + u"XML INDEX " + bracket(x.name) + u" ON " +
             table + u" ( " + bracket(x.column) + u" ) ";
  if (!x.primary.empty()) sql += u"USING XML INDEX " + bracket(x.primary) + u" FOR " + x.secondary_type;
  sql += u" WITH (PAD_INDEX = " + on_off(x.is_padded) + u", ";
  if (x.fill_factor > 0) sql += u" FILLFACTOR = " + vyr::common::db_decimal(x.fill_factor) + u", ";
  return sql + u"ALLOW_ROW_LOCKS = " + on_off(x.allow_row_locks) + u", ALLOW_PAGE_LOCKS = " +
         on_off(x.allow_page_locks) + u")";
}

// The order follows what SQL Server allows. XML and spatial indexes need the table's primary key,
// and foreign keys need the key or unique index they reference, so these go before the plain
// indexes. Bringing things back takes the opposite order, with S_create_indexes first.
int S_drop_dependencies(DB_INSTANCE* inst, const Text& table, const std::vector<DEPENDENT_FOREIGN_KEY>& keys,
                        const std::vector<DEPENDENT_INDEX>& indexes, const std::vector<Text>& checks,
                        const std::vector<SPATIAL_INDEX_ROW>& spatial, const std::vector<DEPENDENT_XML_INDEX>& xml) {
  for (const SPATIAL_INDEX_ROW& r : spatial)
    if (int rc = run_ddl(inst, u"DROP INDEX " + bracket(r.index_name) + u" ON " + table)) return rc;
  // A primary XML index takes its secondary indexes with it.
  for (const DEPENDENT_XML_INDEX& x : xml)
    if (x.primary.empty())
      if (int rc = run_ddl(inst, u"DROP INDEX " + bracket(x.name) + u" ON " + table)) return rc;
  // The constraint is dropped on the referencing table, not on the table being changed.
  for (const DEPENDENT_FOREIGN_KEY& k : keys)
    if (int rc = run_ddl(inst, u"ALTER TABLE " + k.table + u" DROP CONSTRAINT " + bracket(k.name))) return rc;
  for (const DEPENDENT_INDEX& d : indexes) {
    // SQL Server refuses DROP INDEX for the index of a primary key or unique constraint; it goes
    // only with its constraint.
    const Text sql = d.is_primary_key || d.is_unique_constraint
                         ? u"ALTER TABLE " + table + u" DROP CONSTRAINT " + bracket(d.name)
                         : u"DROP INDEX " + bracket(d.name) + u" ON " + table;
    if (int rc = run_ddl(inst, sql)) return rc;
  }
  for (const Text& c : checks)
    if (int rc = run_ddl(inst, u"ALTER TABLE " + table + u" DROP CONSTRAINT " + bracket(c))) return rc;
  return 0;
}

// The referenced primary key or unique index must be back before this runs. A key with an unknown
// action stops the loop before its own statement, with the earlier keys already created.
int S_create_dependencies(DB_INSTANCE* inst, const Text& table, const std::vector<DEPENDENT_FOREIGN_KEY>& keys) {
  for (const DEPENDENT_FOREIGN_KEY& k : keys) {
    Text sql;
    if (int rc = S_foreign_key_sql(inst, table, k, &sql)) return rc;
    if (int rc = run_ddl(inst, sql)) return rc;
  }
  return 0;
}

// Indexes are created in list order, which is by name when the list comes from
// S_get_column_indexes. The Azure form of the statement is chosen from the instance, as it was for
// reading.
int S_create_indexes(DB_INSTANCE* inst, const Text& table, const std::vector<DEPENDENT_INDEX>& indexes) {
  for (const DEPENDENT_INDEX& d : indexes)
    if (int rc = run_ddl(inst, S_index_sql(inst->azure != 0, table, d))) return rc;
  return 0;
}

// The table's clustered primary key has to exist by now, or the server refuses the index.
int S_create_spatial_indexes(DB_INSTANCE* inst, const Text& table, const std::vector<SPATIAL_INDEX_ROW>& rows) {
  for (const SPATIAL_INDEX_ROW& r : rows)
    if (int rc = run_ddl(inst, S_spatial_index_row_sql(inst->azure != 0, table, r))) return rc;
  return 0;
}

// Runs in list order without sorting, so a list from another source must also put a primary index
// before the secondary ones that use it.
int S_create_xml_indexes(DB_INSTANCE* inst, const Text& table, const std::vector<DEPENDENT_XML_INDEX>& list) {
  for (const DEPENDENT_XML_INDEX& x : list)
    if (int rc = run_ddl(inst, S_xml_index_sql(table, x))) return rc;
  return 0;
}

// Names and clauses belong together by position, and the shorter list sets the number: three names
// with two clauses give two constraints. The clause is put in parentheses here.
int S_create_check_constraints(DB_INSTANCE* inst, const Text& table, const std::vector<Text>& names,
                               const std::vector<Text>& clauses) {
  for (size_t i = 0; i < names.size() && i < clauses.size(); ++i)
    if (int rc = run_ddl(inst, u"ALTER TABLE " + table + u" ADD CONSTRAINT " + bracket(names[i]) + u" CHECK (" +
                                   clauses[i] + u")"))
      return rc;
  return 0;
}

}  // namespace vyr::sqlserver
