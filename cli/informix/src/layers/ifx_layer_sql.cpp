#include "layers/ifx_layer_sql.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "connection/ifx_param_groups.h"
#include "logfile/ifx_log.h"
#include "stream/ifx_query_sql.h"
#include "stream/ifx_stream_values.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/column_def.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The client's condition without a leading "where".
std::u16string_view skip_where(std::u16string_view text) {
  size_t i = text.find_first_not_of(u' ');
  if (i == std::u16string_view::npos) return {};
  if (text.size() - i >= 5 && vyr::core::wequal_nocase(Text(text.substr(i, 5)), u"where") &&
      (text.size() - i == 5 || text[i + 5] == u' ' || text[i + 5] == u'('))
    i = text.find_first_not_of(u' ', i + 5);
  return i == std::u16string_view::npos ? std::u16string_view() : text.substr(i);
}

}  // namespace

bool db_layer_table_versioned(const DB_STATE_SELECT* state, int32_t index) {
  return state && state->filter_type != 0 && state->tables && index >= 0 && index < state->table_count &&
         state->tables[index].registration_id != 0;
}

const DB_LOGFILE_INFO* db_layer_unjoined_log(const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log) {
  if (!log) return nullptr;
  for (int32_t i = 0; state && i < state->table_count; ++i)
    if (db_layer_table_versioned(state, i) && state->tables[i].registration_id == log->registration_id)
      return nullptr;
  return log;
}

bool db_layer_is_own_table(DB_INSTANCE* inst, std::u16string_view name, const QO_LAYER* layer) {
  Text owner, bare;
  Text text(name);
  const size_t colon = text.find(u':');
  if (colon != Text::npos) text.erase(0, colon + 1);
  db_split_table_name(inst, nullptr, text, &owner, &bare);
  return vyr::core::wequal_nocase(owner, vyr::core::wstr(layer->owner)) &&
         vyr::core::wequal_nocase(bare, vyr::core::wstr(layer->table_name));
}

int db_layer_versioned_table(DB_INSTANCE* inst, const DB_STATE_SELECT* state, int32_t index, const VYRWCHAR* name,
                             const DB_LOGFILE_INFO* log, LayerSql* out) {
  // The generator joins the log file of its table only when the read carries it.
  DB_STATE_SELECT read = *state;
  if (log && !read.log && log->registration_id == state->tables[index].registration_id) read.log = log;
  VYRWCHAR* text = nullptr;
  int rc = db_state_select_generate_sql(inst, nullptr, &read, nullptr, name, nullptr, index, 0, &text);
  if (rc == 0 && text) out->text += vyr::core::wstr(text);
  std::free(text);
  if (rc != 0) return rc;
  // Its markers come in the text's order, from the groups it recorded.
  ParamGroupSource source = db_lineage_group_source(inst);
  if (read.log) source.logfile_data_id = &read.log->data_id;
  std::vector<BoundParam> values;
  int16_t number = 1;
  if ((rc = db_param_groups_values(db_param_list_find(inst, state->tables[index].registration_id), source, &number,
                                   &values)))
    return rc;
  for (const BoundParam& v : values) out->markers.push_back({v.value, v.wide});
  return 0;
}

int db_layer_client_table(const VYRWCHAR* name, std::u16string* out) {
  if (!name) return QO_INVALID_POINTER;
  // A caller's name never changes what the statement does.
  if (!db_plain_name(vyr::core::wstr(name), u".:")) return QO_INVALID_PARAM_VALUE;
  *out = vyr::core::wstr(name);
  return 0;
}

int db_layer_from_tables(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                         const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, const std::u16string& own_name,
                         LayerSql* out, std::u16string* qualifier) {
  *qualifier = vyr::core::wstr(layer->table_name);
  int32_t own_index = -1;
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    if (!tables->tables[i]) return QO_INVALID_POINTER;
    if (db_layer_is_own_table(inst, vyr::core::wstr(tables->tables[i]), layer)) {
      own_index = i;
      continue;
    }
    if (db_layer_table_versioned(state, i)) {
      if (int rc = db_layer_versioned_table(inst, state, i, tables->tables[i], log, out)) return rc;
      out->text += u",";
    } else {
      Text item;
      if (int rc = db_layer_client_table(tables->tables[i], &item)) return rc;
      out->text += item + u", ";
    }
  }
  if (own_index >= 0 && db_layer_table_versioned(state, own_index)) {
    if (int rc = db_layer_versioned_table(inst, state, own_index, tables->tables[own_index], log, out)) return rc;
    out->text += u", ";
    *qualifier = vyr::core::wstr(state->tables[own_index].alias);
    if (!db_plain_name(*qualifier)) return QO_INVALID_PARAM_VALUE;
  } else {
    out->text += own_name + u", ";
  }
  out->text.resize(out->text.size() - 2);
  return 0;
}

int db_layer_filter(DB_INSTANCE* inst, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, std::u16string* out) {
  out->clear();
  const Text where = tables && tables->where ? vyr::core::wstr(tables->where) : Text();
  const std::u16string_view filter = skip_where(where);
  if (filter.find_first_not_of(u' ') == std::u16string_view::npos) return 0;
  // One balanced piece of one statement.
  QueryText checked;
  if (int rc = checked.fragment(filter)) return rc;
  Text text(filter);
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    if (!db_layer_table_versioned(state, i) || !tables->tables[i]) continue;
    vyr::common::ObjectName name;
    if (int rc = db_parse_table_name(inst, tables->tables[i], nullptr, &name)) return rc;
    DB_REGINFO reg{};
    vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, name.database);
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, name.owner);
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, name.table);
    Text rewritten;
    if (int rc = db_where_requalify(inst, reg, text, vyr::core::wstr(state->tables[i].alias), &rewritten)) return rc;
    text = std::move(rewritten);
  }
  *out = std::move(text);
  return 0;
}

int db_layer_log_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::u16string* out) {
  Text owner, bare;
  Text table = vyr::core::wstr(log.table_name);
  const size_t colon = table.find(u':');
  if (colon != Text::npos) table.erase(0, colon + 1);
  // "database.owner.table" keeps its last two parts.
  const size_t last = table.rfind(u'.');
  if (last != Text::npos && last > 0) {
    const size_t before = table.rfind(u'.', last - 1);
    if (before != Text::npos) table.erase(0, before + 1);
  }
  db_split_table_name(inst, nullptr, table, &owner, &bare);
  Text column = vyr::core::wstr((log.flags & DB_LOG_USER_COLUMN) ? log.column_name : log.reginfo.rowid_column);
  if (column.empty() && !(log.flags & DB_LOG_USER_COLUMN)) {
    DB_REGINFO reg{};
    if (db_registration_by_name(inst, owner + u"." + bare, &reg)) column = vyr::core::wstr(reg.rowid_column);
  }
  if (column.empty()) return QO_LOG_NO_ROWID_COLUMN;
  if (!db_plain_name(owner) || !db_plain_name(bare) || !db_plain_name(column)) return QO_INVALID_PARAM_VALUE;
  *out = owner + u"." + bare + u"." + column;
  return 0;
}

std::u16string db_layer_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  return db_log_data_table(inst, log);
}

bool db_layer_log_by_data_id(const DB_LOGFILE_INFO& log) { return vyr::common::db_log_has_data_id(log); }

bool db_layer_where_open(Text* text, const Text& filter, bool log_follows) {
  if (filter.empty() && !log_follows) return false;
  *text += u" where ";
  if (!filter.empty()) *text += u" (" + filter + u")";
  if (log_follows && !filter.empty()) *text += u" and ";
  return true;
}

void db_layer_log_ids_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, LayerSql* out) {
  out->text += u" (SELECT DISTINCT vyr_row_id FROM " + db_layer_log_data_table(inst, log) + u" ";
  if (db_layer_log_by_data_id(log)) {
    out->text += u" WHERE logfile_data_id = ?";
    out->markers.push_back({log.data_id, false});
  }
  out->text += u") LF_, ";
}

int db_layer_prepare_bound(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<LayerMarker>& markers,
                           vyr::odbc::CliCursor* cursor, bool describe) {
  std::vector<int32_t> pairs;
  for (const LayerMarker& m : markers) {
    pairs.push_back(m.wide ? DB_CT_INT64 : DB_CT_INTEGER);
    pairs.push_back(m.wide ? 8 : 4);
  }
  int rc = describe ? cursor->openAndPrepareWithParams(inst, nullptr, sql, int16_t(markers.size()), pairs.data(),
                                                       vyr::odbc::kCursorPrimary)
                    : cursor->prepareParamsKind(inst, nullptr, sql, int16_t(markers.size()), pairs.data(), true,
                                                vyr::odbc::kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < markers.size(); ++i)
    rc = markers[i].wide ? cursor->setInt64(int(i + 1), 0, markers[i].value)
                         : cursor->setInt(int(i + 1), 0, int32_t(markers[i].value));
  return rc;
}

}  // namespace vyr::informix
