// The FROM and WHERE parts of DB2's statistics and envelope SELECTs. A versioned table
// stands as its derived table (the versioned generator's), its markers' values read from
// the parameter groups the generation recorded; a log file that a versioned table's
// derived table does not already join is joined here by its ids. The client's condition
// is checked as one balanced piece and kept in its own parentheses; its markers wait for
// the values the statement's reader is handed (a row's key), and without them the
// statement is refused.
#include "stream/db2_stats_sql.h"

#include <string>
#include <string_view>

#include "catalog/db2_names.h"
#include "connection/db2_param_groups.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_version_sql.h"
#include "tables/db2_table_names.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/log_files.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kLogOwnColumn = 0x80;

bool versioned_at(const DB_STATE_SELECT* state, const DB_QUERYINFO* tables, int32_t i) {
  return state && state->filter_type != 0 && state->tables && tables && state->table_count >= tables->table_count &&
         i < state->table_count && state->tables[i].registration_id != 0;
}

bool same_table(const TableName& n, const QO_LAYER& layer) {
  return db_compare_names(n.owner.c_str(), layer.owner) == 0 && db_compare_names(n.table.c_str(), layer.table_name) == 0;
}

// The values of the markers the derived table of `registration` wrote, in its text's
// order: the lineage predicates' values and the log file's data id.
int derived_values(DB_INSTANCE* inst, int32_t registration, const DB_STATE_SELECT& select, Db2BoundSql* out) {
  const Db2ParamGroupEntry* e = db_param_list_find(inst->param_groups, registration);
  if (!e) return 0;
  for (int32_t kind : e->kinds) {
    if (kind == kGroupLogFile) {
      if (!select.log) return QO_INVALID_PARAM_VALUE;
      out->values.push_back({select.log->data_id, false});
      continue;
    }
    if (kind < kGroupLineage1 || kind > kGroupLineage5) return QO_FUNCTION_NOT_SUPPORTED;
    // The kind's lineage record: its first two values; all three for the parts after the
    // common ancestor; the first and third for a past segment.
    const int64_t* v = db_lineage_predicate(inst, Db2Lineage(kind - kGroupLineage1)).values;
    out->values.push_back({v[0], true});
    if (kind != kGroupLineage5) out->values.push_back({v[1], true});
    if (kind == kGroupLineage3 || kind == kGroupLineage4 || kind == kGroupLineage5)
      out->values.push_back({v[2], true});
  }
  return 0;
}

int derived_table(DB_INSTANCE* inst, const DB_STATE_SELECT& select, const VYRWCHAR* table, const Text& user,
                  int32_t index, Db2BoundSql* out) {
  SQL_STRING derived;
  db_sql_string_init(&derived);
  int rc = db_state_select_generate_sql(inst, nullptr, select, nullptr, table, user.c_str(), index, &derived);
  if (rc == 0) out->text += derived.text ? vyr::core::wstr(derived.text) : Text();
  db_sql_string_free(&derived);
  if (rc) return rc;
  return derived_values(inst, select.tables[index].registration_id, select, out);
}

bool continues_name(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$';
}

// The client's condition: " where (<text>)", or nothing for none. A versioned table's
// qualifiers in it name its derived table's alias.
int client_condition(DB_INSTANCE* inst, const Db2StatsQuery& q, const std::vector<TableName>& names,
                     Db2BoundSql* out) {
  *out = Db2BoundSql{};
  const VYRWCHAR* text = db_sql_skip_where(q.tables ? q.tables->where : nullptr);
  if (!text) return 0;
  Text condition = vyr::core::wstr(text);
  if (condition.find_first_not_of(u" \t\r\n") == Text::npos) return 0;
  if (int rc = vyr::common::db_sql_fragment_check(condition)) return rc;
  // Its markers are the caller's, each bound by the reader that takes its value.
  for (int i = vyr::common::db_sql_count_markers(condition); i > 0; --i) out->values.push_back({0, true, true});
  std::vector<vyr::common::SqlAliasedTable> aliased;
  const Text database = vyr::core::wstr(inst->database);
  for (size_t i = 0; i < names.size(); ++i)
    if (versioned_at(q.state, q.tables, int32_t(i)))
      aliased.push_back({names[i].database, names[i].owner, names[i].table,
                         vyr::core::wstr(q.state->tables[i].alias),
                         db_compare_names(names[i].database.c_str(), database.c_str()) == 0});
  if (!aliased.empty()) {
    const vyr::common::SqlNameRule rule{[](const Text& s) {
                                          Text folded = s;
                                          for (char16_t& c : folded) c = vyr::core::ascii_upper(c);
                                          return folded;
                                        },
                                        continues_name, true};
    vyr::common::db_sql_apply_alias_prefixes(vyr::common::db_sql_alias_prefixes(aliased, rule), rule, condition);
  }
  out->text = u" where (" + condition + u")";
  return 0;
}

bool lookup_registration(DB_INSTANCE* inst, const Text& table, DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  *reg = {};
  return h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, table.c_str(), reg) == 0;
}

// "<owner>.<table>.<column>" of the log file's rows: its own column for a log file of a
// column's values, else its registration's row-id column.
int log_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const TableName& table, Text* out) {
  Text column = vyr::core::wstr((log.flags & kLogOwnColumn) ? log.column_name : log.reginfo.rowid_column);
  if (column.empty() && !(log.flags & kLogOwnColumn)) {
    DB_REGINFO reg;
    if (lookup_registration(inst, table.owner + u"." + table.table, &reg)) column = vyr::core::wstr(reg.rowid_column);
  }
  if (column.empty()) return QO_LOG_NO_ROWID_COLUMN;
  if (!db_ordinary_identifier(column)) return QO_INVALID_PARAM_VALUE;
  *out = table.owner + u"." + table.table + u"." + column;
  return 0;
}

}  // namespace

int db_stats_from_part(DB_INSTANCE* inst, const Db2StatsQuery& q, Db2StatsFrom* out) {
  *out = Db2StatsFrom{};
  const Text user = vyr::core::wstr(inst->current_user);
  const int32_t count = q.tables && q.tables->tables ? q.tables->table_count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const VYRWCHAR* t = q.tables->tables[i];
    TableName n;
    if (!t || !db_table_name_as_given(vyr::core::wstr(t)) || db_parse_table_name(inst, vyr::core::wstr(t), user, true, &n))
      return QO_INVALID_PARAM_VALUE;
    out->names.push_back(n);
  }
  const QO_LAYER* layer = q.layer;
  Text layer_owner, layer_table;
  if (layer) {
    layer_owner = db_statement_part(vyr::core::wstr(layer->owner));
    layer_table = db_statement_part(vyr::core::wstr(layer->table_name));
    if (layer_owner.empty() || layer_table.empty()) return QO_INVALID_PARAM_VALUE;
  }

  // A log file of a versioned table is the derived table's own filter.
  const DB_LOGFILE_INFO* log = q.log;
  DB_STATE_SELECT select{};
  if (q.state) select = *q.state;
  if (log) select.log = log;
  for (int32_t i = 0; log && i < count; ++i)
    if (versioned_at(q.state, q.tables, i) && q.state->tables[i].registration_id == log->registration_id) log = nullptr;

  Text rows;
  bool by_data_id = false;
  if (log) {
    TableName log_table;
    if (db_parse_table_name(inst, vyr::core::wstr(log->table_name), user, true, &log_table) != 0)
      return QO_WRONG_LAYER_OR_TABLE;
    // The rows are those of a table the statement reads.
    bool listed = layer && same_table(log_table, *layer);
    for (const TableName& n : out->names)
      listed = listed || (n.owner == log_table.owner && n.table == log_table.table);
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
    if (int rc = log_rows(inst, *log, log_table, &rows)) return rc;
    const Db2LogDataTable names = db_layer_query_log_names();
    if (!names) return QO_FUNCTION_NOT_SUPPORTED;
    const Text data = names(inst, *log);
    // A standalone log file's table of its own holds its ids alone: no data id selects them.
    by_data_id = vyr::common::db_log_has_data_id(*log);
    if (q.log_join == Db2LogJoin::kDataTable) {
      out->from.text += data + u" LF_, ";
    } else {
      out->from.text += u"(SELECT DISTINCT vyr_row_id FROM " + data;
      if (by_data_id) {
        out->from.text += u" WHERE logfile_data_id = ?";
        out->from.values.push_back({log->data_id, false});
      }
      out->from.text += u") LF_, ";
    }
  }

  // The other tables in their order, the layer's own last.
  int32_t own = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (layer && own < 0 && same_table(out->names[size_t(i)], *layer)) {
      own = i;
      continue;
    }
    if (versioned_at(q.state, q.tables, i)) {
      if (int rc = derived_table(inst, select, q.tables->tables[i], user, i, &out->from)) return rc;
      out->from.text += u",";
    } else {
      out->from.text += out->names[size_t(i)].owner + u"." + out->names[size_t(i)].table + u", ";
    }
  }
  if (layer) {
    out->qualifier = layer_owner + u"." + layer_table;
    if (own >= 0 && versioned_at(q.state, q.tables, own)) {
      if (int rc = derived_table(inst, select, q.tables->tables[own], user, own, &out->from)) return rc;
      out->from.text += u", ";
      out->qualifier = vyr::core::wstr(q.state->tables[own].alias);
    } else {
      out->from.text += out->qualifier + u", ";
    }
  }
  while (!out->from.text.empty() && (out->from.text.back() == u' ' || out->from.text.back() == u','))
    out->from.text.pop_back();
  if (out->from.text.empty()) return QO_INVALID_PARAM_VALUE;

  if (int rc = client_condition(inst, q, out->names, &out->where)) return rc;
  if (log) {
    out->where.text += out->where.text.empty() ? u" where " : u" and ";
    if (q.log_join == Db2LogJoin::kDataTable && by_data_id) {
      out->where.text += u"( LF_.logfile_data_id = ? AND LF_.vyr_row_id = " + rows + u" )";
      out->where.values.push_back({log->data_id, false});
    } else {
      out->where.text += u"( LF_.vyr_row_id = " + rows + u" )";
    }
  }
  return 0;
}

int db_stats_layer_rowid(DB_INSTANCE* inst, const QO_LAYER& layer, Text* column) {
  column->clear();
  DB_REGINFO reg;
  if (!lookup_registration(inst, vyr::core::wstr(layer.owner) + u"." + vyr::core::wstr(layer.table_name), &reg))
    return QO_TABLE_NOREGISTERED;
  *column = vyr::core::wstr(reg.rowid_column);
  if (column->empty()) return QO_LOG_NO_ROWID_COLUMN;
  if (!db_ordinary_identifier(*column)) return QO_INVALID_PARAM_VALUE;
  return 0;
}

int db_stats_prepare(DB_INSTANCE* inst, const Text& sql, const std::vector<Db2SqlValue>& values,
                     vyr::odbc::CliCursor* cursor) {
  std::vector<vyr::common::CursorParam> params;
  for (const Db2SqlValue& v : values) {
    // A marker of the caller's condition that no value was given for.
    if (v.caller) return QO_INVALID_PARAM_VALUE;
    params.push_back({v.bigint ? DB_CT_INT64 : DB_CT_INTEGER, v.bigint ? 8 : 4});
  }
  int rc = cursor->prepareWithParams(inst, nullptr, sql, params);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i)
    rc = values[i].bigint ? cursor->setInt64(int(i + 1), 0, values[i].value)
                          : cursor->setInt(int(i + 1), 0, int32_t(values[i].value));
  return rc;
}

}  // namespace vyr::db2
