// The FROM and WHERE parts that the statistics and envelope SELECTs of a query share on
// DB2: the log file's ids, the query's tables (a versioned table as its derived table
// under its alias, the layer's own table last), the client's condition in its own
// parentheses and the log file's rows. Every marker's value is kept with the text in the
// text's order, so that the binder numbers them as the statement holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// A text and its markers' values in text order.
struct Db2BoundSql {
  std::u16string text;
  std::vector<Db2SqlValue> values;
  void append(const Db2BoundSql& more) {
    text += more.text;
    values.insert(values.end(), more.values.begin(), more.values.end());
  }
};

// How the log file's rows join: as the DISTINCT subquery of their ids (the data id bound
// inside it), or as the data table itself with the data id tested in the WHERE part.
enum class Db2LogJoin { kIdsSubquery, kDataTable };

struct Db2StatsQuery {
  const QO_LAYER* layer = nullptr;  // its table closes the FROM list (null: the tables in order)
  const DB_QUERYINFO* tables = nullptr;
  const DB_STATE_SELECT* state = nullptr;
  const DB_LOGFILE_INFO* log = nullptr;
  Db2LogJoin log_join = Db2LogJoin::kIdsSubquery;
};

struct Db2StatsFrom {
  Db2BoundSql from;  // the FROM list without its keyword
  Db2BoundSql where;  // " where (<condition>) and <the log file's rows>", or empty
  // The layer's table in the select list: "<owner>.<table>" or its derived table's alias.
  std::u16string qualifier;
  // The query's tables, parsed, in their order.
  std::vector<TableName> names;
};

// The parts of the query (a marker of the client's condition kept as the caller's): -66
// for a table, condition or log file that cannot go into a statement; -42 for a condition
// that is
// not one balanced piece; -186 for a log file without a row-id column; the versioned
// generator's failure.
int db_stats_from_part(DB_INSTANCE* inst, const Db2StatsQuery& query, Db2StatsFrom* out);

// The registered row-id column of the layer's table: 0, -220 when the server knows no
// registration of it, -186 without a row-id column, -66 for one that is no name.
int db_stats_layer_rowid(DB_INSTANCE* inst, const QO_LAYER& layer, std::u16string* column);

// `sql` prepared on the primary connection with its values bound in order (INTEGER, or
// BIGINT for a 64-bit one); -66 for a caller's marker left without a value; the cursor's
// failure is returned as it gives it.
int db_stats_prepare(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<Db2SqlValue>& values,
                     vyr::odbc::CliCursor* cursor);

}  // namespace vyr::db2
