// Statistics of one column over a query's tables: the aggregates in one query, then the
// distinct values of the sorted column through common's scan; the kind of each value
// follows the column's Oracle type. A version's view reads its versioned tables through
// their derived tables, named by their aliases, the lineage bound at each execution.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_column_stats.h"
#include "layers/ora_layer_envelope.h"
#include "layers/ora_layer_storage.h"
#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/stats_runs.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

struct ColumnStatsQuery {
  DB_INSTANCE* inst = nullptr;
  Text column;  // as checked, empty when none was given
  Text from;    // " from <tables>[ where ...]"
  const DB_LOGFILE_INFO* log = nullptr;
  Text hint;            // the log file's index hint
  bool bind_data_id = false;
  // A binary layer's shape attributes (area, length) are its feature table's: the
  // statement again with that table joined, one a layer of the query, when Oracle does
  // not find the column in the tables themselves.
  std::vector<Text> feature_froms;
  envelopes::OraEnvelopeVersions versions;  // empty unless a version's view is read
};

int stats_code(int ora) {
  switch (ora) {
    case 904: return QO_COLUMN_NOEXIST;
    case 920: return QO_SQL_SYNTAX_ERROR;
    case 932:
    case 997:
    case 1722: return QO_NOT_AGGREGATABLE;
    case 942: return QO_TABLE_NOEXIST;
    default: return QO_DB_IO_ERROR;
  }
}

// Oracle's code of a failure: the statement's, or the describe's kept in the instance.
int stats_native(DB_INSTANCE* inst, const OraCursor& c) {
  return c.lastError().native ? int(c.lastError().native) : int(inst->common.xerr.dbms_code);
}

// The tables (never a layer's spatial column), the caller's condition and the log
// file's rows.
int S_stats_from_clause(ColumnStatsQuery* q, const DB_QUERYINFO* tables) {
  DB_INSTANCE* inst = q->inst;
  const Text& user = inst->current_user;
  Text from = u" from ";
  const DB_LOGFILE_INFO* log = q->log;
  if (log) {
    const Text data = db_make_logfile_data_table_name(inst, *log);
    if (int rc = db_ddl_name_check(data)) return rc;
    from += u"(SELECT DISTINCT vyr_row_id FROM " + data + u" ";
    if (!db_log_without_data_id(*log)) {
      from += u" WHERE " + data + u".logfile_data_id = :lf_data_id";
      q->bind_data_id = true;
    }
    from += u") LF_, ";
  }
  struct BinaryTable {
    Text table, feature, column;
  };
  std::vector<BinaryTable> binary;
  const int32_t count = tables ? tables->table_count : 0;
  // The versioned tables' qualifiers in a text become their aliases.
  auto qualify = [&](Text* text) -> int {
    return q->versions.any() ? db_sql_qualify_versioned_tables(user, q->versions.tables, text) : 0;
  };
  for (int32_t i = 0; i < count; ++i) {
    OraTableName name;
    if (int rc = db_parse_table_name(tables->tables[i] ? tables->tables[i] : u"", user, &name)) return rc;
    QO_LAYER* layer = nullptr;
    const Text qualified = name.owner + u"." + name.table;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, user.c_str(), &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    if (rc == 0 && layer && !q->column.empty() &&
        db_equal_column_names(q->column, user, layer->owner, layer->table_name, layer->spatial_column))
      return QO_NOT_AGGREGATABLE;
    if (rc == 0 && layer && (db_storage_kind_of(layer->eflags) & kStorageBinaryKinds))
      binary.push_back({qualified, db_make_feature_table_name_for_layer(layer, true), Text(layer->spatial_column)});
    const bool versioned = size_t(i) < q->versions.from.size() && !q->versions.from[size_t(i)].empty();
    from += (versioned ? q->versions.from[size_t(i)] : qualified) + u",";
  }
  if (count <= 0) return QO_INVALID_POINTER;
  from.pop_back();
  Text where;
  if (int rc = vyr::common::db_sql_edit_where(tables->where, &where)) return rc;
  if (int rc = qualify(&where)) return rc;
  Text log_condition;
  if (log) {
    const bool own_key = log->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN);
    const Text column = own_key ? Text(log->column_name) : Text(log->reginfo.rowid_column);
    const Text table(log->table_name);
    for (const Text& n : {table, column})
      if (int rc = db_ddl_name_check(n)) return rc;
    log_condition = u"LF_.vyr_row_id = " + table + u"." + column + (own_key ? u" " : u"");
    if (int rc = qualify(&log_condition)) return rc;
    q->hint = db_log_get_index_hint(inst, *log);
  }
  q->from = from;
  if (!where.empty()) q->from += u" where " + where;
  if (log) q->from += (where.empty() ? u" where " : u" and ") + log_condition;
  for (const BinaryTable& b : binary) {
    for (const Text& n : {b.feature, b.column})
      if (int rc = db_ddl_name_check(n)) return rc;
    Text match = b.column + u".FID = " + b.table + u"." + b.column;
    if (int rc = qualify(&match)) return rc;
    Text alt = from + u"," + b.feature + u" " + b.column + u" where " + match;
    if (!where.empty()) alt += u" and (" + where + u")";
    if (log) alt += u" and " + log_condition;
    q->feature_froms.push_back(std::move(alt));
  }
  return 0;
}

// The statement head + FROM + tail, prepared and run; ORA-904 tries each feature-table
// form in turn.
int S_stats_open(ColumnStatsQuery& q, OraCursor& c, const Text& head, const Text& tail) {
  int rc = 0;
  for (size_t i = 0; i <= q.feature_froms.size(); ++i) {
    if (i > 0) {
      c.close();
      vyr_xerr_clear(&q.inst->common.xerr);
    }
    rc = c.prepare(q.inst, nullptr, head + (i == 0 ? q.from : q.feature_froms[i - 1]) + tail);
    if (rc == 0 && q.bind_data_id) rc = c.setInt(1, 0, q.log->data_id);
    if (rc == 0 && q.versions.any())
      rc = db_versioned_each_lineage(q.versions.lineage, [&](const char* name, uint8_t* value) -> int32_t {
        return c.setNumberByName(name, value, kOraNumberBytes);
      });
    if (rc == 0) rc = c.execute();
    if (rc == 0 || stats_native(q.inst, c) != 904) return rc;
  }
  return rc;
}

int S_stats_failure(DB_INSTANCE* inst, const OraCursor& c, int rc) {
  if (rc == QO_OUT_OF_MEMORY) return rc;
  const int ora = stats_native(inst, c);
  return ora ? stats_code(ora) : rc;
}

// The value kind of the sorted column's Oracle type: integers for NUMBER without scale
// of at most 9 digits (or the 38 of INTEGER), doubles for other numbers, texts and
// dates; -104 for the rest.
int S_stats_value_kind(const DB_COLUMN_DEF& d, int32_t* kind) {
  switch (d.type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER:
    case DB_CT_INT64:
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE:
      *kind = d.decimal_digits == 0 && (d.size <= 9 || d.size == 38) ? DB_DISTINCT_INTEGER : DB_DISTINCT_DOUBLE;
      return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING: *kind = DB_DISTINCT_STRING; return 0;
    case DB_CT_DATE: *kind = DB_DISTINCT_DATE; return 0;
    default: return QO_NO_DISTINCT_VALUES;
  }
}

int S_stats_distinct_values(ColumnStatsQuery& q, int32_t max_distinct, int32_t* column_size,
                            DB_DISTINCT_VALUES* d) {
  if (q.column.empty()) return QO_COLUMN_NOEXIST;
  const Text select = q.log ? u"select /*+ ORDERED  " + q.hint + u" */ " + q.column + u" " : u"select " + q.column + u" ";
  OraCursor c;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  // Run first: the value kind comes from the columns the execution defined.
  const int executed = S_stats_open(q, c, select, u" order by " + q.column);
  if (executed != 0 && executed != QO_NO_MORE_ROWS) {
    const int rc = S_stats_failure(q.inst, c, executed);
    return rc == QO_NOT_AGGREGATABLE ? QO_NO_DISTINCT_VALUES : rc;
  }
  int rc = c.getColumnDefs(&n, &defs, &sizes);
  if (rc != 0) return S_stats_failure(q.inst, c, rc);
  int32_t kind = 0;
  rc = n > 0 ? S_stats_value_kind(defs[0], &kind) : QO_NO_DISTINCT_VALUES;
  const int32_t width = n > 0 ? defs[0].size : 0;
  std::free(defs);
  std::free(sizes);
  if (rc != 0) return rc;
  if (column_size) *column_size = width;
  rc = vyr::common::db_stats_scan_distinct(c, executed, kind, width, max_distinct, d);
  if (rc == 0 || rc == QO_TOO_MANY_DISTINCT || rc == QO_OUT_OF_MEMORY) return rc;
  return stats_native(q.inst, c) == 997 ? QO_NO_DISTINCT_VALUES : S_stats_failure(q.inst, c, rc);
}

// At most owner.table.column, each part a plain or quoted identifier.
int S_stats_column_check(const Text& column) {
  Text rest = column;
  for (int parts = 1;; ++parts) {
    if (parts > 3) return QO_INVALID_NAME;
    const size_t dot = db_last_dot_outside_quotes(rest);
    const Text part = dot == Text::npos ? rest : rest.substr(dot + 1);
    Text folded;
    if (int rc = db_identifier_part(part, 128, &folded)) return rc;
    if (folded.empty()) return QO_INVALID_NAME;
    if (dot == Text::npos) return 0;
    rest.resize(dot);
  }
}

constexpr struct {
  int32_t bit;
  const char16_t* function;
} kStatsFunctions[] = {{DB_STATS_MIN, u"min"}, {DB_STATS_AVG, u"avg"}, {DB_STATS_MAX, u"max"},
                       {DB_STATS_STDDEV, u"stddev"}};

int S_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* tables,
                      const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                      int32_t* column_size, DB_COLUMN_STATS* stats) {
  vyr_xerr_clear(&inst->common.xerr);
  *stats = DB_COLUMN_STATS{};
  if (!tables) return QO_INVALID_POINTER;
  ColumnStatsQuery q;
  q.inst = inst;
  q.log = log;
  if (int rc = envelopes::S_envelope_versions(inst, nullptr, tables, state, &q.versions)) return rc;
  if (column && column[0]) {
    // A column name, qualified or not, and nothing else: it is written into the query.
    q.column = column;
    if (int rc = vyr::common::db_sql_fragment_check(q.column)) return rc;
    if (int rc = S_stats_column_check(q.column)) return rc;
  }
  if (int rc = S_stats_from_clause(&q, tables)) return rc;
  if (mask & (DB_STATS_MIN | DB_STATS_AVG | DB_STATS_MAX | DB_STATS_STDDEV | DB_STATS_COUNT)) {
    Text sql = log ? u"select /*+ ORDERED " + q.hint + u" */ " : Text(u"select ");
    for (const auto& f : kStatsFunctions) {
      if (!(mask & f.bit)) continue;
      if (q.column.empty()) return QO_COLUMN_NOEXIST;
      sql += Text(f.function) + u" (" + q.column + u"),";
    }
    sql += u"count(*)";
    OraCursor c;
    int rc = S_stats_open(q, c, sql, Text());
    if (rc != 0) {
      if (stats_native(inst, c) == 1405) return 0;
      return S_stats_failure(q.inst, c, rc);
    }
    int col = 1, ind = 0;
    for (const auto& f : kStatsFunctions) {
      if (!(mask & f.bit)) continue;
      double v = 0;
      if ((rc = c.getDouble(col++, &ind, &v)) != 0) return S_stats_failure(q.inst, c, rc);
      if (ind != 0) v = 0;
      if (f.bit == DB_STATS_MIN) stats->minimum = v;
      else if (f.bit == DB_STATS_AVG) stats->average = v;
      else if (f.bit == DB_STATS_MAX) stats->maximum = v;
      else stats->stddev = v;
    }
    if ((rc = c.getInt64(col, &ind, &stats->row_count)) != 0) return S_stats_failure(q.inst, c, rc);
  }
  if (!(mask & DB_STATS_DISTINCT)) return 0;
  return vyr::common::db_stats_read_distinct(
      stats, [&](DB_DISTINCT_VALUES* d) { return S_stats_distinct_values(q, max_distinct, column_size, d); });
}

}  // namespace

const vyr::common::ColumnStats& db_column_stats() {
  static const vyr::common::ColumnStats stats{S_calculate_stats};
  return stats;
}

}  // namespace vyr::ora
