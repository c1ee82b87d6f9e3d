#include "registry/db2_delta_rows.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "connection/db2_param_groups.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/cursor.h"
#include "vyr/cli/versioning/bound_state_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// One marker's value: a BIGINT, or an INTEGER.
struct BoundValue {
  bool bigint;
  int64_t value;
};

// The values of the markers the versioned read wrote, in the text's order, from the
// state select itself: its lineages' name and state, the log file's data id. The parts
// after a common ancestor are written with their numbers, never as markers.
int marker_values(DB_INSTANCE* inst, const DB_STATE_SELECT& select, std::vector<BoundValue>* out) {
  for (int32_t t = 0; t < select.table_count; ++t) {
    const int32_t id = select.tables[t].registration_id;
    if (id == 0) continue;
    const Db2ParamGroupEntry* e = db_param_list_find(inst->param_groups, id);
    if (!e) continue;
    for (int32_t kind : e->kinds) {
      switch (kind) {
        case kGroupLineage1:
          out->push_back({true, select.lineage_name});
          out->push_back({true, select.state_id});
          break;
        case kGroupLineage2:
          out->push_back({true, select.difference_lineage_name});
          out->push_back({true, select.difference_state_id});
          break;
        case kGroupLogFile:
          if (!select.log) return QO_INVALID_PARAM_VALUE;
          out->push_back({false, select.log->data_id});
          break;
        default:
          return QO_INVALID_PARAM_VALUE;
      }
    }
  }
  return 0;
}

// The markers' parameters and their values on a prepared cursor.
int bind_values(vyr::odbc::CliCursor& st, DB_INSTANCE* inst, const Text& sql, const std::vector<BoundValue>& values) {
  std::vector<vyr::common::CursorParam> params;
  for (const BoundValue& v : values)
    params.push_back(v.bigint ? vyr::common::CursorParam{DB_CT_INT64, 8} : vyr::common::CursorParam{DB_CT_INTEGER, 4});
  int rc = st.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i)
    rc = values[i].bigint ? st.setInt64(int(i + 1), 0, values[i].value)
                          : st.setInt(int(i + 1), 0, int32_t(values[i].value));
  return rc;
}

}  // namespace

int db_delta_read_ids(DB_INSTANCE* inst, const Text& sql, const DB_STATE_SELECT* select, std::vector<int64_t>* ids) {
  if (!inst || !ids) return QO_INVALID_POINTER;
  ids->clear();
  std::vector<BoundValue> values;
  if (select && select->tables)
    if (int rc = marker_values(inst, *select, &values)) return rc;
  vyr::odbc::CliCursor st;
  int rc = bind_values(st, inst, sql, values);
  if (rc == 0 && (rc = vyr::cli::db_bound_fetch_ids(st, ids)) == 0) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

Db2DeltaNames db_delta_names(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  Db2DeltaNames n;
  n.database = vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->database);
  n.owner = vyr::core::wstr(reg.owner);
  n.table = vyr::core::wstr(reg.table_name);
  n.business = n.owner + u"." + n.table;
  n.adds = db_make_adds_table_name(inst, reg.registration_id, n.database, n.owner);
  n.deletes = db_make_deletes_table_name(inst, reg.registration_id, n.database, n.owner);
  n.rowid = vyr::core::wstr(reg.rowid_column);
  return n;
}

int db_delta_state_list(const VYRWCHAR* text, Text* out, bool* select) {
  if (!text) return QO_SQL_SYNTAX_ERROR;
  *select = false;
  std::vector<int64_t> ids;
  if (vyr::common::db_state_ids_parse(text, &ids) == 0 && !ids.empty()) {
    out->clear();
    for (int64_t id : ids) *out += (out->empty() ? Text() : Text(u",")) + db_state_text(id);
    return 0;
  }
  // A text written with VYRPRETTYSQL set ends its groups with line feeds.
  Text t;
  for (const VYRWCHAR* c = text; *c; ++c)
    if (*c != u'\n') t += *c;
  const Text head = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ";
  if (t.compare(0, head.size(), head) != 0) return QO_SQL_SYNTAX_ERROR;
  Text rebuilt = head;
  size_t at = head.size();
  // The name, the upper end, and at most one lower end.
  auto number = [&](Text* written) {
    const size_t end = t.find_first_not_of(u"0123456789", at);
    const Text digits = t.substr(at, end == Text::npos ? Text::npos : end - at);
    std::vector<int64_t> one;
    if (digits.empty() || vyr::common::db_state_ids_parse(digits.c_str(), &one) != 0 ||
        one.size() != 1)
      return false;
    at += digits.size();
    *written = db_state_text(one[0]);
    return true;
  };
  auto word = [&](const Text& w) {
    if (t.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    rebuilt += w;
    return true;
  };
  Text n;
  if (!number(&n)) return QO_SQL_SYNTAX_ERROR;
  rebuilt += n;
  if (!word(u" AND l.lineage_id <= ") || !number(&n)) return QO_SQL_SYNTAX_ERROR;
  rebuilt += n;
  if (at < t.size()) {
    if (!word(u" AND l.lineage_id ")) return QO_SQL_SYNTAX_ERROR;
    if (!word(u">= ") && !word(u"> ")) return QO_SQL_SYNTAX_ERROR;
    if (!number(&n)) return QO_SQL_SYNTAX_ERROR;
    rebuilt += n;
  }
  if (at != t.size()) return QO_SQL_SYNTAX_ERROR;
  *out = std::move(rebuilt);
  *select = true;
  return 0;
}


int db_delta_column_names(DB_INSTANCE* inst, const Text& table, const DB_REGINFO& reg, std::vector<Text>* out) {
  out->clear();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, table.c_str(), &reg, &count, &defs);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const Text name = db_delimited_identifier(vyr::core::wstr(defs[i].name));
    if (name.empty()) rc = QO_INVALID_PARAM_VALUE;
    out->push_back(name);
  }
  std::free(defs);
  if (rc == 0 && out->empty()) rc = QO_TABLE_NOEXIST;
  return rc;
}

Text db_state_text(int64_t state) { return vyr::core::widen(std::to_string(state)); }

int db_delta_result(int rc) {
  if (rc == 0 || rc == kDb2NoRow) return 0;
  return rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
}

int S_execute_bound_stmt(DB_INSTANCE* inst, const Text& sql, const int64_t* value, const DB_STATE_SELECT* select,
                         const int32_t* logfile_data_id, int commit_kind, const Text& context) {
  if (!inst) return QO_INVALID_POINTER;
  std::vector<BoundValue> values;
  if (select && select->tables)
    if (int rc = marker_values(inst, *select, &values)) return rc;
  if (value) values.push_back({true, *value});
  if (logfile_data_id) values.push_back({false, *logfile_data_id});
  vyr::odbc::CliCursor st;
  int rc = bind_values(st, inst, sql, values);
  int32_t rows = 0;
  if (rc == 0) rc = st.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) {
    if ((commit_kind == 1 || commit_kind == 3) && st.commit() != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    return 0;
  }
  const vyr::common::CursorError error = st.lastError();
  if (error.sqlstate[0]) db_instance_set_cursor_xerr(inst, error);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_bound_stmt (\"%U\") Execute Immediate error (%d).\n",
                   sql.c_str(), rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%U\n", context.c_str());
  const std::string state = error.sqlstate;
  if (state == "42S02") return QO_TABLE_NOEXIST;
  if (state == "42502") return QO_NO_PERMISSIONS;
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::db2
