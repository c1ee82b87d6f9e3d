// A bare '*' of a layer query that no layer's columns write out. On a single table
// registered with archiving in place it stands for the table's registered columns, so
// that the history's own columns stay unread; with a log file over several tables it is
// each table's "<table>.*" (the layer's table left out, its columns written otherwise).
// The DBMS's name rule and how a table is written as a qualifier are the build's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct QueryStarPolicy {
  // A column name as the server registered it may be written into the select list.
  bool (*name_ok)(std::u16string_view name);
};

// One table of the query: its qualifier in the select list (a correlation name or its
// name) and whether it is the stream's layer's table.
struct QueryStarTable {
  std::u16string qualifier;
  bool layer_table = false;
};

// The items a bare '*' stands for, in the order written; none (and 0) when it stays as
// it is. `archived_table` names the one table of the query as the column-definitions
// hook knows it when that table is registered with archiving in place (null otherwise).
// The hook's records go back through its release function whatever the answer. Errors:
// the hook's own code, -83 without a hook, -220 for a table without registered columns,
// -66 for a registered name the DBMS's rule refuses.
int db_query_plain_star_items(const QueryStarPolicy& policy, DB_INSTANCE* inst,
                              const std::vector<QueryStarTable>& tables, const VYRWCHAR* archived_table,
                              bool logfile, std::vector<std::u16string>* items);

// A '*' of the layer's table written out: the table's columns as the DBMS describes them,
// each under the qualifier the query knows the table by, the spatial column read through
// the build's shape function under its own name, so that the row's shape comes in the
// transfer form.
struct LayerStarPolicy {
  const char16_t* shape_function;  // e.g. the extender's VyrPoints
  // A described name as the select list writes it; false when the build refuses it.
  bool (*name_text)(const std::u16string& name, std::u16string* text);
  // Whether two names are the same column under the DBMS's rule.
  bool (*same_name)(const std::u16string& a, const std::u16string& b);
};

struct LayerStarColumn {
  std::u16string item;  // the select-list entry
  std::u16string name;  // the column's name as described
  bool shape = false;   // the layer's spatial column
};

// The columns of `table` (described through DB_table_describe with its registration, may be
// null). -66 for a name the build refuses; the describe's failure as it is.
int db_layer_star_columns(const LayerStarPolicy& policy, DB_INSTANCE* inst, const std::u16string& table,
                          const DB_REGINFO* registration, const std::u16string& spatial_column,
                          const std::u16string& qualifier, std::vector<LayerStarColumn>* out);

}  // namespace vyr::cli
