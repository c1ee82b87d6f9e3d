// Table DDL that every light build writes the same way: attribute indexes (a failed set
// undoes what the call made), grants and revokes of exactly the rights asked for, and
// the drop of a view. Every name written into a statement passes the name rule first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vyr/backend/tables.h"
#include "vyr/types.h"

struct DB_INSTANCE;

// 0 when every name is given (-65 for a null one) and passes the name rule.
int light_check_sql_names(std::initializer_list<const VYRWCHAR*> names);

int light_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                             const VYRWCHAR* columns, int32_t unique, int32_t kind);
int light_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                               int32_t kind);
int light_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                             const VYRWCHAR* grantee);
// -441 when the mask names no right.
int light_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
// The view named as owner.view (the default owner's when none is given).
int light_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view, const VYRWCHAR* default_owner);

// A column the description marks to be left out of the table.
constexpr int32_t kLightSkippedColumn = 99;
// Names and default texts of a description pass the rules before any statement.
int light_check_table_description(const DB_TABLE_METADATA& m);
// The description's defaults, one statement each: a default the DBMS refuses fails the
// call (the table asked for has it).
int light_table_set_default_values(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m);
// The end of a CREATE TABLE text begun with its columns: the description's primary key
// (named unless "(Unnamed Index)", its columns joined by `separator`), then run; a
// failure is logged with the text.
int light_table_create_run(DB_INSTANCE* inst, std::u16string sql, const DB_TABLE_METADATA& m,
                           const char16_t* separator);
// A UNIQUE constraint for each column the description marks unique.
int light_table_add_unique_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m);

// A client's condition without its leading blanks and "where"; null when nothing is left.
const VYRWCHAR* light_skip_where(const VYRWCHAR* text);
// DELETE FROM table WHERE condition (every row without one); -1002 when none matched.
// The condition must be one expression.
int light_delete_where(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* where);
// The rows whose key is one of `ids`, in batches; -1002 when none matched.
int light_delete_by_keys(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* key_column, const int64_t* ids,
                         int32_t count);

// What follows a new column's type clause: " NOT NULL" for a column without NULLs, its
// default, or for a NOT NULL column without one the fill value existing rows take (0,
// '', the nil UUID); -66 for a NOT NULL column of a kind that has no fill value.
int light_new_column_tail(const DB_COLUMN_METADATA& c, std::u16string* tail);

// The described columns of a table into the record's column array (freed by the
// caller with the record, also after a failure); each shape column gets `storage` and the
// flags `probe` finds for column `position`. Takes `defs` and frees it.
using LightShapeFlagsProbe = int (*)(DB_INSTANCE* inst, DB_TABLE_METADATA* m, int32_t position);
int light_metadata_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* m, DB_COLUMN_DEF* defs, int16_t count,
                           int32_t storage, LightShapeFlagsProbe probe);
// A prepared, bound count of the table's views (one row) into the record's `is_view`;
// a listing of the key (name, column, position counted from `first`) into its key
// columns. Each closes the cursor; a failure of the DBMS leaves its diagnostic in the
// extended error.
namespace vyr::odbc {
class CliCursor;
}
int light_metadata_read_is_view(vyr::odbc::CliCursor* cursor, DB_TABLE_METADATA* m);
// One change whose markers are wide texts (each with its declared size in characters),
// run once on a CLI cursor of its own; -4 when it touched no row.
struct LightText {
  const VYRWCHAR* text;
  int32_t size;
};
int light_run_with_texts(DB_INSTANCE* inst, std::u16string_view sql, std::initializer_list<LightText> texts);
int light_metadata_read_key(vyr::odbc::CliCursor* cursor, DB_TABLE_METADATA* m, int32_t first);
// One row of a primary-key listing: `column` at 1-based `position` of the key named
// `key`; -66 for a position outside the 64 a key can have, -12 when the list cannot grow.
int light_metadata_key_column(DB_TABLE_METADATA* m, int32_t position, const VYRWCHAR* column, const VYRWCHAR* key);
