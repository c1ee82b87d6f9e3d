// What the engine's own code (versioning, XML, raster) does with the log files it makes:
// ids a query selects added to a writer, lookups of open log files by name or data id,
// and the data table and hint its statements join a log file with. The query texts come
// from that code, never from a client.
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "transactions/ora_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

int log_writer(DB_INSTANCE* inst, int32_t descriptor, LogFileEntry** out) {
  LogFileState* s = db_log_state(inst);
  if (!s || !s->enabled) return QO_LOGS_NOT_ENABLED;
  if (descriptor <= 0) return QO_INVALID_LOG_DESCRIPTOR;
  LogFileEntry* e = vyr::common::db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  // What the writer buffered goes first, so that the ids reach the table in order.
  OraLogStore store(inst);
  if (int rc = vyr::common::db_log_flush_entry(s, e, store)) return rc;
  *out = e;
  return 0;
}

std::u16string upper_text(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

// The position of a marker among the distinct markers of a text, as the cursor counts
// them (1 the first), or 0.
int log_marker_position(const std::u16string& sql, std::u16string_view name) {
  std::vector<std::u16string> seen;
  bool quoted = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == u'\'') quoted = !quoted;
    if (quoted || sql[i] != u':' || i + 1 >= sql.size() || sql[i + 1] == u'=') continue;
    size_t j = i + 1;
    while (j < sql.size() && (std::isalnum(int(sql[j])) || sql[j] == u'_')) ++j;
    if (j == i + 1) continue;
    std::u16string marker = sql.substr(i, j - i);
    for (char16_t& c : marker)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (std::find(seen.begin(), seen.end(), marker) == seen.end()) seen.push_back(marker);
    i = j - 1;
  }
  std::u16string want(name);
  for (char16_t& c : want)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  const auto at = std::find(seen.begin(), seen.end(), want);
  return at == seen.end() ? 0 : int(at - seen.begin()) + 1;
}

// Runs an INSERT ... SELECT of the log file's ids with the data id bound (when its
// table has the column) and values bound by name.
int log_insert_select(DB_INSTANCE* inst, const LogFileEntry& e, const std::u16string& sql, int32_t n,
                      const char* const* names, const int64_t* values, bool bound_query) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  // Markers are bound by name: the cursor numbers them as the text first names them.
  for (int32_t i = 0; rc == 0 && i < n; ++i) {
    const int pos = log_marker_position(sql, vyr::core::widen(names[i]));
    rc = pos > 0 ? c.setInt64(pos, 0, values[i]) : QO_INVALID_PARAM_VALUE;
  }
  if (rc == 0 && !db_log_without_data_id(e.info)) {
    const int pos = log_marker_position(sql, u":logfile_data_id");
    if (pos > 0) rc = c.setInt(pos, 0, e.info.data_id);
  }
  if (rc == 0) rc = c.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    const int32_t ora = c.lastError().native;
    if (bound_query) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "db_log_add_user_ids_by_bound_query Execute error (%d).\nError when inserting rows into "
                       "logfile.\n",
                       ora);
      if (ora == 942) return QO_TABLE_NOEXIST;
      if (ora == 1031) return QO_NO_PERMISSIONS;
    }
    return QO_DB_IO_ERROR;
  }
  if (db_trans_in_user_trans(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "\ndb_log_add_user_ids_sql() USER Transaction Logfile INSERT - No Commit on Insert\n");
    return 0;
  }
  return c.commit();
}

}  // namespace

int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                            const VYRWCHAR* condition, bool bind, std::u16string* sql, int32_t* data_id) {
  LogFileEntry* e = nullptr;
  if (int rc = log_writer(inst, descriptor, &e)) return rc;
  const DB_LOGFILE_INFO& log = e->info;
  const bool with_id = !db_log_without_data_id(log);
  const std::u16string col = column && *column ? std::u16string(column) : std::u16string(log.reginfo.rowid_column);
  const std::u16string id_item =
      with_id ? (bind ? u" :logfile_data_id," : u" " + db_log_decimal(log.data_id) + u",") : u"";
  const std::u16string target = db_make_logfile_data_table_name(inst, log);
  if (tables && *tables) {
    std::u16string expr = tables;
    const size_t first = expr.find_first_not_of(u' ');
    const bool subquery = first != std::u16string::npos && expr[first] == u'(';
    *sql = u"INSERT INTO " + target + u" (" + (with_id ? u"logfile_data_id," : u"") +
           u"vyr_row_id) SELECT DISTINCT /*+ USE_CONCAT */" + id_item + u"  " + col + u" FROM " + expr +
           (subquery ? u"" : u" t");
  } else {
    *sql = u"INSERT INTO " + target + u" (" + (with_id ? u"logfile_data_id, " : u"") +
           u"vyr_row_id) SELECT /*+ USE_CONCAT */" + id_item + u" " + col + u" FROM " + std::u16string(log.table_name) +
           u" t ";
  }
  if (condition && *condition) *sql += u" WHERE " + std::u16string(condition);
  if (data_id) *data_id = log.data_id;
  return 0;
}

bool db_parse_id_list(const VYRWCHAR* text, std::vector<int64_t>* ids) {
  if (!text) return false;
  int64_t value = 0;
  bool digits = false;
  for (const VYRWCHAR* p = text;; ++p) {
    const char16_t c = *p;
    if (c >= u'0' && c <= u'9') {
      if (value > (INT64_MAX - (c - u'0')) / 10) return false;
      value = value * 10 + (c - u'0');
      digits = true;
    } else if (c == u',' || c == 0) {
      if (!digits) return false;
      ids->push_back(value);
      value = 0;
      digits = false;
      if (c == 0) return true;
    } else if (c != u' ') {
      return false;
    }
  }
}

int db_log_add_user_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column,
                                 const VYRWCHAR* tables, const VYRWCHAR* condition) {
  return db_log_add_user_ids_by_bound_query(inst, descriptor, column, tables, condition, 0, nullptr, nullptr);
}

int db_log_add_user_ids(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* tables, const VYRWCHAR* condition) {
  return db_log_add_user_ids_by_query(inst, descriptor, nullptr, tables, condition);
}

int db_log_add_user_ids_by_bound_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column,
                                       const VYRWCHAR* tables, const VYRWCHAR* condition, int32_t n,
                                       const char* const* names, const int64_t* values) {
  std::u16string sql;
  int32_t data_id = 0;
  if (int rc = db_log_add_user_ids_sql(inst, descriptor, column, tables, condition, true, &sql, &data_id)) return rc;
  if (n < 0 || (n > 0 && (!names || !values))) return QO_INVALID_PARAM_VALUE;
  return log_insert_select(inst, *vyr::common::db_log_entry_find(db_log_state(inst), descriptor), sql, n, names,
                           values, n > 0);
}

int db_log_add_ids_by_select(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* select) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  if (!select || !*select) return QO_INVALID_PARAM_VALUE;
  LogFileEntry* e = nullptr;
  if (int rc = log_writer(inst, descriptor, &e)) return rc;
  const std::u16string sql = u"INSERT INTO " + db_make_logfile_data_table_name(inst, e->info) + u" (" +
                             (db_log_without_data_id(e->info) ? u"" : u"logfile_data_id,") + u"vyr_row_id) " + select;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, db_log_exec_kind(inst));
  return ora == 0 || ora == 1403 ? 0 : db_log_map_ora(ora);
}

int db_log_find_open(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* owner, int64_t registration_id,
                     int32_t data_id, std::vector<DB_LOGFILE_INFO>* records) {
  LogFileState* s = db_log_state(inst);
  if (!s) return 0;
  OraLogName want;
  if (name && *name && db_log_parse_name(inst, name, nullptr, &want) != 0) return QO_INVALID_PARAM_VALUE;
  for (const LogFileEntry* e : s->list) {
    if (e->closed) continue;
    bool match = false;
    if (name && *name) {
      OraLogName n;
      match = db_log_parse_name(inst, e->info.name, nullptr, &n) == 0 &&
              db_wstr_casecmp(inst, n.owner.c_str(), want.owner.c_str()) == 0 &&
              db_wstr_casecmp(inst, n.name.c_str(), want.name.c_str()) == 0;
    } else if (owner && *owner) {
      match = db_wstr_casecmp(inst, db_log_owner_of(inst, e->info).c_str(), owner) == 0;
    } else {
      match = (registration_id > 0 && e->info.registration_id == registration_id) ||
              (data_id > 0 && e->info.data_id == data_id);
    }
    if (match) records->push_back(e->info);
  }
  return 0;
}

int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In db_log_get_by_data_id...\n");
  if (data_id < 1 || !out) return QO_INVALID_PARAM_VALUE;
  LogFileState* s = db_log_state(inst);
  if (!s || !s->enabled) return QO_LOGS_NOT_ENABLED;
  if (const LogFileEntry* e = vyr::common::db_log_entry_by_data_id(*s, data_id)) {
    *out = e->info;
    return 0;
  }
  const std::u16string owner = db_log_current_user(inst);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                     u"column_name FROM " +
                         db_log_catalogue(owner) + u" WHERE logfile_data_id = :data_id");
  if (rc == 0) rc = c.setInt(1, 0, data_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS || (rc != 0 && c.lastError().native == 942)) return QO_LOG_NOEXIST;
  if (rc != 0) return QO_DB_IO_ERROR;
  *out = db_log_catalogue_row(c, owner);
  return 0;
}

std::u16string db_log_get_data_table_name(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  const LogFileState* s = db_log_state(inst);
  if (info.pool_table > 0) return u"VYR_LOGPOOL_" + db_log_decimal(info.pool_table);
  if (vyr::common::db_log_in_own_table(info)) return upper_text(info.data_table);
  // With tables of their own about, a shared-table log file is joined without a name.
  if (s && (s->max_standalone || s->allow_session)) return u"";
  return u"VYR_LOGFILE_DATA";
}

std::u16string db_log_get_index_hint(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  const std::u16string table = db_log_get_data_table_name(inst, info);
  if (table.empty()) return u"";
  const std::u16string owner = upper_text(db_log_owner_of(inst, info));
  auto pair = [&](const std::u16string& idx) {
    return u"INDEX(" + table + u" " + idx + u"_IDX1) INDEX(" + table + u" " + idx + u"_IDX2)";
  };
  if (info.pool_table > 0) return pair(inst->admin_schema + u".VYR_LOGPOOL_" + db_log_decimal(info.pool_table));
  const std::u16string id = db_log_decimal(db_get_current_vyr_id(inst));
  if (info.flags & DB_LOG_SESSION) return pair(owner + u".VYR_LOGSESSION_" + id);
  if (info.flags & DB_LOG_STANDALONE) {
    // VYR_LOGDATA<id>_<n>: its index is VYR_LOGDATA_<id>_<n>_IDX1.
    const std::u16string t = upper_text(info.data_table);
    const std::u16string n = t.substr(t.rfind(u'_') + 1);
    return u"INDEX(" + table + u" " + owner + u".VYR_LOGDATA_" + id + u"_" + n + u"_IDX1)";
  }
  return pair(owner + u".VYR_LOGFILE_DATA");
}

}  // namespace vyr::ora
