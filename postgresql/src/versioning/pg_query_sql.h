// The SELECT of a layer query: select list, FROM list with joins, log-file and keyset
// joins, WHERE text, and the parameter markers they place, recorded in text order so
// the binder walks the same list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "connection/pg_stream_record.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/query_joins.h"
#include "vyr/common/query_text.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/common/sql_fragment.h"

namespace vyr::pg {

// What a marker of the statement stands for, in textual order.
enum PgQueryParamKind : int32_t {
  PG_QP_KEYSET = 1,
  PG_QP_LINEAGE_NAME,
  PG_QP_STATE_ID,
  PG_QP_LOG_DATA_ID,
  PG_QP_CALLER,  // the caller's parameter `index`
  PG_QP_LIMIT,
  PG_QP_OFFSET,
  PG_QP_SEARCH_SHAPE,  // the search shape of the spatial prefilter
};

struct PgQueryParam {
  int32_t kind;
  int32_t client_type;
  int32_t size;
  int32_t index;  // caller's parameter number for PG_QP_CALLER
};

// A keyset restricting one column of a query table.
struct PgKeyset {
  bool active = false;
  std::u16string keyset_table;  // the connection's keyset table
  std::u16string keyset_column;
  int32_t keyset_id = 0;
  std::u16string query_table;   // the query table it restricts, as written
  std::u16string query_column;
};

using PgQueryJoin = vyr::common::QueryJoin;

// An XML filter of a query: the documents of one XML column of a query table, found by
// an SQL condition on the document table or by a log file of matching document ids.
struct PgXmlFilter {
  std::u16string database, owner, table, column;
  int64_t column_id = 0;
  int32_t table_index = -1;  // the query table it restricts
  std::u16string doc_table;  // the column's document table, as the condition names it
  std::u16string condition;  // empty: the log file decides
  int32_t log_data_id = 0;
  std::u16string log_data_table;  // the log file's data table
  bool log_has_data_id = true;    // a stand-alone log file without pool keeps no data id
  bool native = false;            // a native XML column: `condition` tests the value itself
  // A document-property search: `condition` tests the joined document's property, and a
  // row meets the query's property searches when it meets one of them.
  bool property = false;
};

// Column list of a table for a "*" expansion: names and whether each is a PostGIS
// geometry column.
struct PgTableColumn {
  std::u16string name;
  bool geometry = false;
};

// The stream's layer query: its own copy of the description and what each build made.
struct PgQuery : vyr::common::QueryText {
  // The description's query kind.
  int32_t kind = 0;

  const DB_STATE_SELECT* state_select = nullptr;  // the caller's
  bool has_log = false;
  DB_LOGFILE_INFO log{};
  int32_t log_select_flags = 0;  // log type 2, or ((flags >> 6) & 3) | 1
  int64_t log_rows = 1;
  bool log_restricts = true;     // false: only a column of the log file's table is selected          // ids in the log file (a stand-alone empty one joins without data id)
  PgKeyset keyset;
  std::vector<PgXmlFilter> xml_filters;  // XPath searches, all of which a row must meet

  // The layer's names (empty without a layer), its storage kind and attribute bit.
  std::u16string layer_db, layer_owner, layer_table, layer_column;
  int32_t storage = 0;
  bool geomattr = false;
  // The SRID a PostGIS shape is selected with. PostGIS 2 and later take 0 as the unknown
  // SRID and turn -1 into it with a notice formatted for every row, discarded or not.
  int32_t unknown_srid = -1;
  int32_t layer_table_index = -1;  // the query table that is the layer's
  int32_t qual_level = 1;

  // Connection facts for qualifying names: the current user and database, and the schema
  // of the PostGIS functions (empty when not known).
  std::u16string user, current_db, postgis;

  // Catalogue look-ups the build needs; replaceable for tests.
  std::function<int(const std::u16string& table, DB_REGINFO* out)> registration;
  std::function<int(const std::u16string& table, std::vector<PgTableColumn>* out)> table_columns;
  // Whether a deletes table holds rows the planner has no figures for; absent: it has.
  std::function<int(const VYRWCHAR* deletes_table, bool* probe)> deletes_need_probe;
  // The versioned view of query table `index` read at the state select, ending with its
  // alias, and the markers it places in text order. `lineage` asks for the lineage
  // text of the state (single-table query or the layer's table). Absent until the
  // versioned SQL exists: a versioned table is then refused.
  std::function<int(const PgQuery& q, size_t index, bool lineage, bool has_where, std::u16string* view,
                    std::vector<PgQueryParam>* params)>
      versioned_view;

  // Results of the last build.
  std::u16string select_text, from_text, where_text, statement;
  std::vector<PgQueryParam> params;
  int32_t hidden_columns = 0;  // after the reported ones: row id, log id, extra shape, attributes
  bool shape_selected = false, shape_extra = false, rowid_added = false, logid_added = false;
  bool geomattr_added = false, built = false;
  bool uses_aliases = false;      // some table is read through its versioned view
  bool lineage_params = false;    // a view was given the state's lineage text
  int32_t state_params = 0;       // markers placed inside versioned views
  int32_t keyset_in_view = -1;    // the keyset is applied inside this table's view
  bool log_in_view = false;       // the log file is applied inside a versioned view
  int32_t shape_interest = 0;     // 1 shape wanted, 2 shape not wanted (XML bookkeeping)
};

// One rewrite of alias rewriting: a lower-case prefix and the alias it becomes.
using PgAliasPrefix = vyr::common::SqlAliasPrefix;

// Unquoted ";" or unbalanced quotes or parentheses in a caller's fragment: -42.
using vyr::common::db_sql_fragment_check;

// Builds select, FROM and WHERE texts and the statement of the query. The caller's
// parameter count is `caller_params` (their types from `caller_defs`).
int db_query_build_statement(DB_INSTANCE* inst, PgQuery& q, int32_t caller_params,
                             const PgParamInfo* caller_defs, bool add_shape, bool add_rowid,
                             bool add_logid);

// "[database.][owner.]table" split at dots outside double quotes (quotes kept).
std::vector<std::u16string> db_query_split_name(const std::u16string& name);

// The builders of the statement, each appending to its own text of `q`.
int db_query_build_select_list(PgQuery& q, bool add_shape, bool add_rowid, bool add_logid);
int db_query_build_from(PgQuery& q, int32_t* state_params);
int db_query_build_join_list(PgQuery& q, std::u16string& text);
int db_query_add_from_table(PgQuery& q, std::u16string& text, const std::u16string& table, bool parenthesised);
int db_query_append_join_keyword(std::u16string& text, int32_t kind, const std::u16string& hint);
int db_query_build_where(DB_INSTANCE* inst, PgQuery& q, int32_t caller_params, const PgParamInfo* caller_defs);
// Table prefixes of the aliased tables (a prefix that fits two tables is left out).
std::vector<PgAliasPrefix> db_query_build_alias_prefixes(const PgQuery& q);
// Replaces the aliased tables' prefixes in a caller's text by their aliases.
int db_where_clause_apply_aliases(const PgQuery& q, std::u16string& text);
// The alias of the table a column expression's parts name (empty when none).
std::u16string db_query_alias_column(const PgQuery& q, const std::vector<std::u16string>& column_parts);
// "*" of a table without a layer, qualified as the table was written.
void db_query_add_star_column(const PgQuery& q, size_t table_index, std::u16string& text);
// The column list of a layer's table for "*": geometry as EWKB, the rest qualified.
int db_table_list_select_columns(const PgQuery& q, size_t table_index, std::u16string& text);
// Columns of a table from the catalogue in table order, the name bound as a value.
int db_table_columns_of(DB_INSTANCE* inst, const std::u16string& table, std::vector<PgTableColumn>* out);

}  // namespace vyr::pg
