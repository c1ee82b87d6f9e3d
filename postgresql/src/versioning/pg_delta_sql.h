// Statements over a multiversioned table's base, adds and deletes tables: their quoted
// names, state lists and lineage subqueries checked before they reach SQL, and 64-bit
// parameters numbered in the order they appear.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend/version_sql.h"
#include "vyr/common/kept_copies.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::pg {

struct DeltaNames {
  std::string schema;   // unquoted, folded
  std::string base;     // quoted schema.table
  std::string adds;     // quoted schema.a<n>
  std::string deletes;  // quoted schema.d<n>
  std::string rowid;    // quoted row-id column
  std::string adds_bare, deletes_bare;
};
// The mark of a save's kept copies and hidden rows.
using vyr::common::kPinnedRowMark;

// -322 when a name of the registration is not an identifier, -169 without row-id column.
int db_delta_names(const DB_REGINFO* r, DeltaNames* out);

// A comma list of state ids (blanks allowed) rewritten as canonical decimal text; -42
// for anything else, an empty list included.
int db_delta_state_list(const VYRWCHAR* text, std::string* out);
// The same list's ids, in the order given.
int db_delta_state_ids(const VYRWCHAR* text, std::vector<int64_t>* out);

struct DeltaSql {
  std::string text;
  std::vector<int64_t> params;

  DeltaSql& operator<<(const std::string& s) {
    text += s;
    return *this;
  }
  // A parameter marker with its value.
  DeltaSql& bind(int64_t v) {
    params.push_back(v);
    text += "$" + std::to_string(params.size());
    return *this;
  }
  // The lineage record's text with its markers renumbered and bound where they stand,
  // or its checked id list. -42 when the text is neither.
  int lineage(const DB_LINEAGE_SUBQUERY* q);
};

class DBCursor;
// Prepares the statement on a cursor with its markers bound (64-bit integers).
int db_delta_prepare(DB_INSTANCE* inst, DBCursor& cur, const DeltaSql& sql);
// Runs the statement on the primary connection (the user's transaction), with a
// savepoint, without commit. rows gets the number of rows changed. Without savepoint,
// for a caller that rolls its whole transaction back on any failure: a statement that
// writes under a savepoint is a subtransaction of its own, and past 64 of them in one
// transaction every snapshot in the database reads the subtransaction log to tell what
// is visible, which slows every session while that transaction lasts.
int db_delta_exec(DB_INSTANCE* inst, const DeltaSql& sql, int32_t* rows = nullptr, bool savepoint = true);
// The first column of the first row as a 64-bit value; -4 when there is no row.
int db_delta_select_int64(DB_INSTANCE* inst, const DeltaSql& sql, int64_t* out);
// Every row of up to three 64-bit columns (a null read as 0), handed to `row` in order;
// no rows is 0.
int db_delta_select_rows(DB_INSTANCE* inst, const DeltaSql& sql, int columns,
                         const std::function<void(const int64_t*)>& row);

}  // namespace vyr::pg

namespace vyr::pg {

// The base table's columns in catalogue order, quoted.
int db_delta_columns(DB_INSTANCE* inst, const DeltaNames& n, std::vector<std::string>* out);
// The same names as the catalogue keeps them, unquoted.
int db_delta_column_names(DB_INSTANCE* inst, const DeltaNames& n, std::vector<std::string>* out);
// What the lineage ids of `lineage` up to `state` see of the table, as "(...) v" with the
// base columns and vyr_state_id (0 for a base row).
void db_delta_version_view(DB_INSTANCE* inst, const DeltaNames& n, const std::vector<std::string>& columns,
                           int64_t lineage, int64_t state, DeltaSql* sql);

// The column part of a CREATE TABLE for a copy of schema.table, from the catalogue: each
// column with its type, nullability (the row-id column, folded, never null) and default,
// each followed by ", ". The names are bound. -37 when the table has no columns.
int db_table_column_ddl(DB_INSTANCE* inst, const std::string& schema, const std::string& table,
                        const std::string& rowid, std::string* ddl);

}  // namespace vyr::pg
