// Qualified table, column and version names split into their parts, the missing parts
// supplied (default owner, current database) and each part in the DBMS's case: unquoted
// parts upper-cased unless the database is case-sensitive, quoted and bracketed parts as
// written. A part longer than its field is refused (-56), never cut.
#pragma once

#include <string>
#include <string_view>

#include "catalog/mss_names.h"
#include "connection/mss_instance.h"

namespace vyr::sqlserver {

struct ColumnNameParts {
  std::u16string database, owner, table, column;
};

// The connection's current user and database; empty when they cannot be read.
std::u16string db_current_user_name(DB_INSTANCE* inst);
std::u16string db_current_database_name(DB_INSTANCE* inst);

// A part in the DBMS's case; a quoted or bracketed part keeps its own.
std::u16string db_fold_part(const DB_INSTANCE* inst, std::u16string_view part);
// A part without its quotes or brackets (doubled closing characters made single).
std::u16string db_bare_part(std::u16string_view part);
// Two name parts that name the same registered part: compared bare, under the database's
// case rule, as the registry read matches them.
bool db_registry_parts_equal(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);

// [[database.]owner.]table; with want_database a missing database is the current one,
// without it the database part is left empty.
int db_parse_table_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                        bool want_database, TableNameParts* out);
// [[[database.]owner.]table.]column; a bare column has no owner and no table.
int db_parse_column_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                         bool want_database, ColumnNameParts* out);
// A column name inside an aggregate: "count(gis.parcels.shape)" gives the function
// "count" (as written) and the column's parts. Without a function output the whole text
// is the column name.
int db_parse_column_with_aggregate(DB_INSTANCE* inst, std::u16string_view text, std::u16string_view default_owner,
                                   bool want_database, ColumnNameParts* out, std::u16string* function);
// Whether the name (current user's and current database's by default) is that table.
bool db_equal_table_names(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view database,
                          std::u16string_view owner, std::u16string_view table);
// Whether the name is that column; a name without a table matches the column of any
// table, one without a database any database.
bool db_equal_column_names(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                           std::u16string_view database, std::u16string_view owner, std::u16string_view table,
                           std::u16string_view column);

}  // namespace vyr::sqlserver
