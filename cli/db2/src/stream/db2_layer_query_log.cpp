// The automatic log of a layer query on DB2: the id column a log file needs and the
// caller did not select goes behind the caller's columns, before what the execution's
// completion appends, and the query is prepared again with it.
#include <string>

#include "catalog/db2_names.h"
#include "stream/db2_layer_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// A column reference of dotted parts, each an ordinary DB2 name.
bool column_reference_ok(const std::u16string& column) {
  if (column.empty()) return false;
  for (size_t at = 0;;) {
    const size_t dot = column.find(u'.', at);
    if (!db_ordinary_identifier(std::u16string_view(column).substr(at, dot == std::u16string::npos ? dot : dot - at)))
      return false;
    if (dot == std::u16string::npos) return true;
    at = dot + 1;
  }
}

}  // namespace

int db_layer_query_take_log_column(Db2LayerQuery& q) {
  if (q.head_base.empty()) q.head_base = q.head;
  const std::u16string& column = q.log_tables.log_column;
  if (column.empty()) {
    q.head = q.head_base;
    q.log_tables.log_column_appended = false;
    return 0;
  }
  if (!column_reference_ok(column)) return QO_COLUMN_NOEXIST;
  std::u16string head = q.head_base;
  head.pop_back();  // the blank that ends it
  q.head = head + u", " + column + u" ";
  q.log_tables.log_column_appended = true;
  return 0;
}

int db_layer_query_reads_layer(DB_INSTANCE* inst, const Db2LayerQuery& q, const QO_LAYER& layer) {
  for (const std::u16string& written : q.log_tables.tables) {
    TableName n;
    if (db_parse_table_name(inst, written.substr(0, written.find(u' ')), q.log_tables.user, true, &n) == 0 &&
        db_compare_names(n.owner.c_str(), layer.owner) == 0 && db_compare_names(n.table.c_str(), layer.table_name) == 0)
      return 0;
  }
  return QO_WRONG_LAYER_OR_TABLE;
}

}  // namespace vyr::db2
