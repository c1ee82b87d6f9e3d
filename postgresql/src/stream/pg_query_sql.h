// The SELECT of a layer query: select list, FROM list with joins, log-file and keyset
// joins, WHERE text, and the parameter markers they place, recorded in text order so
// the binder walks the same list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pg_instance.h"
#include "vyr/backend/stream_query.h"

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

struct PgQueryJoin {
  int32_t left_kind = 0;
  std::u16string left;
  int32_t kind = 0;
  std::u16string hint, condition;
  int32_t right_kind = 0;
  std::u16string right;
};

// Column list of a table for a "*" expansion: names and whether each is a PostGIS
// geometry column.
struct PgTableColumn {
  std::u16string name;
  bool geometry = false;
};

// The stream's layer query: its own copy of the description and what each build made.
struct PgQuery {
  // The description.
  std::vector<std::u16string> tables, columns;
  std::u16string where, prefix, postfix, order;
  std::vector<PgQueryJoin> joins;
  int32_t paginate = 0;
  int64_t row_limit = 0, row_offset = 0;
  int32_t kind = 0;

  const DB_STATE_SELECT* state_select = nullptr;  // the caller's
  bool has_log = false;
  DB_LOGFILE_INFO log{};
  int32_t log_select_flags = 0;  // log type 2, or ((flags >> 6) & 3) | 1
  PgKeyset keyset;

  // The layer's names (empty without a layer), its storage kind and attribute bit.
  std::u16string layer_db, layer_owner, layer_table, layer_column;
  int32_t storage = 0;
  bool geomattr = false;
  int32_t layer_table_index = -1;  // the query table that is the layer's
  int32_t qual_level = 1;

  // Catalogue look-ups the build needs; replaceable for tests.
  std::function<int(const std::u16string& table, DB_REGINFO* out)> registration;
  std::function<int(const std::u16string& table, std::vector<PgTableColumn>* out)> table_columns;

  // Results of the last build.
  std::u16string select_text, from_text, where_text, statement;
  std::vector<PgQueryParam> params;
  int32_t hidden_columns = 0;  // after the reported ones: row id, log id, extra shape, attributes
  bool shape_selected = false, shape_extra = false, rowid_added = false, logid_added = false;
  bool geomattr_added = false, built = false;
};

// Unquoted ";" or unbalanced quotes or parentheses in a caller's fragment: -42.
int db_sql_fragment_check(const std::u16string& text);

// Builds select, FROM and WHERE texts and the statement of the query. The caller's
// parameter count is `caller_params` (their types from `caller_defs`).
int db_query_build_statement(DB_INSTANCE* inst, PgQuery& q, int32_t caller_params,
                             const PgParamInfo* caller_defs, bool add_shape, bool add_rowid,
                             bool add_logid);

// "[database.][owner.]table" split at dots outside double quotes (quotes kept).
std::vector<std::u16string> db_query_split_name(const std::u16string& name);

}  // namespace vyr::pg
