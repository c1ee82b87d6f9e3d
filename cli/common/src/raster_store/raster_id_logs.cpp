#include "vyr/cli/raster_store/raster_id_logs.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/log_files.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

std::u16string id_list(const std::vector<int64_t>& ids) {
  std::u16string s;
  for (size_t i = 0; i < ids.size(); ++i) s += (i ? u"," : u"") + vyr::common::db_decimal(ids[i]);
  return s;
}

// The log file all four collections start with, and how the raster id is read.
struct RasterIdLog {
  const RasterIdLogPolicy& p;
  DB_INSTANCE* inst;
  int32_t descriptor = 0;
  QO_RASTERCOLUMN column{};
  std::u16string id;  // the raster column, or what of its value is the raster id
  std::u16string column_sql;

  RasterIdLog(const RasterIdLogPolicy& policy, DB_INSTANCE* i) : p(policy), inst(i) {}
  // The close's result is not reported: a failed collection's error stays the one kept.
  ~RasterIdLog() {
    if (descriptor <= 0) return;
    const DB_XERR kept = ::common_state(inst)->xerr;
    DB_log_close(inst, descriptor);
    ::common_state(inst)->xerr = kept;
  }

  int open(const DB_REGINFO& reg, const VYRWCHAR* table, DB_LOGFILE_INFO* log) {
    std::u16string name = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
    if (p.lookup_name) name = p.lookup_name(inst, reg);
    else if (reg.database_name[0]) name = vyr::core::wstr(reg.database_name) + u"." + name;
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, name.c_str(), nullptr, nullptr, &column)) {
      column.coordref = nullptr;
      return rc;
    }
    column.coordref = nullptr;
    *log = DB_LOGFILE_INFO{};
    if (int rc = DB_log_make_name(inst, log->name)) return rc;
    vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, vyr::core::wstr(table));
    log->registration_id = reg.registration_id;
    log->reginfo = reg;
    log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
    if (int rc = DB_log_open(inst, log, 1, &descriptor)) return rc;
    column_sql = p.column_name(column.column_name);
    id = p.raster_id_of(column, column_sql);
    return 0;
  }

  int add(const VYRWCHAR* from, const std::u16string& condition, int64_t* count = nullptr) {
    return p.add_ids_by_query(inst, descriptor, id.c_str(), from, condition.c_str(), count);
  }
};

int id_log_failed(DB_INSTANCE* inst, const char* message, int rc) {
  if (rc) MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, message, rc);
  return rc;
}

}  // namespace

int db_table_delete(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const std::u16string& table) {
  if (table.empty()) return 0;
  int rc = p.calls->execute_immediate(inst, u"DELETE FROM " + table, true, 0);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return id_log_failed(inst, "db_table_delete()  error %d\n", rc);
}

int db_is_raster_multiply_used(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const std::u16string& base,
                               const std::u16string& adds, const VYRWCHAR* rowid_column,
                               const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                               vyr::odbc::CliCursor* cursor, bool* used, int32_t kind) {
  if (!inst || !cursor || !used || !rowid_column || !raster_column) return QO_INVALID_POINTER;
  *used = false;
  const std::u16string rowid = p.column_name(rowid_column), col = p.column_name(raster_column);
  if (prepare) {
    cursor->reset();
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
    if (int rc = cursor->prepareParamsKind(inst, nullptr,
                                           u"SELECT " + rowid + u", 0 as VYR_STATE_ID FROM " + base + u" WHERE " + col +
                                               u" = ? UNION ALL SELECT " + rowid + u", VYR_STATE_ID FROM " + adds +
                                               u" WHERE " + col + u" = ?",
                                           2, pairs, true, kind))
      return rc;
  }
  int rc = cursor->setInt(1, 0, raster_id);
  if (rc == 0) rc = cursor->setInt(2, 0, raster_id);
  if (rc == 0) rc = cursor->executeRowset(2);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc) return rc;
  rc = cursor->fetch();
  if (rc == 0) *used = true;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_log_raster_ids_by_logfile(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                 const VYRWCHAR* table, const DB_LOGFILE_INFO* source, int64_t state_id,
                                 DB_LOGFILE_INFO* log) {
  if (!inst || !registration || !table || !source || !log) return QO_INVALID_POINTER;
  RasterIdLog l(p, inst);
  int rc = l.open(*registration, table, log);
  if (rc == 0) {
    const bool own_table = (source->flags & DB_LOG_STANDALONE) && source->pool_table <= 0;
    const std::u16string data = p.log_data_table(inst, source);
    rc = l.add(
        nullptr,
        u"VYR_STATE_ID = " + vyr::common::db_decimal(state_id) + u" AND " + l.column_sql + u" IS NOT NULL AND " +
            p.column_name(registration->rowid_column) + u"  IN (SELECT vyr_row_id       FROM " + data + u" " +
            (own_table ? u")" : u"      WHERE logfile_data_id = " + vyr::common::db_decimal(source->data_id) + u")"));
  }
  return id_log_failed(inst, "db_log_raster_ids_by_logfile() error %d\n", rc);
}

int db_log_raster_ids_by_states(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                const std::u16string& adds, const std::u16string& deletes,
                                const std::vector<int64_t>& delete_states, const std::vector<int64_t>& add_states,
                                DB_LOGFILE_INFO* log) {
  const bool both = !delete_states.empty() && !add_states.empty();
  return db_log_raster_ids_by_states(p, inst, registration, adds, deletes, both ? id_list(delete_states) : u"",
                                     both ? id_list(add_states) : u"", log);
}

int db_log_raster_ids_by_states(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                const std::u16string& adds, const std::u16string& deletes,
                                const std::u16string& delete_states, const std::u16string& add_states,
                                DB_LOGFILE_INFO* log) {
  if (!inst || !registration || !log) return QO_INVALID_POINTER;
  RasterIdLog l(p, inst);
  const std::u16string business = p.registered_name(inst, *registration);
  int rc = l.open(*registration, business.c_str(), log);
  if (rc == 0 && !delete_states.empty() && !add_states.empty()) {
    // Both sets in one derived table; the log file's insert keeps each id once.
    const std::u16string rows =
        u"(SELECT b." + l.id + u" AS raster_id FROM " + business + u" b WHERE b." +
        p.column_name(registration->rowid_column) + u"  IN (SELECT DISTINCT VYR_DELETES_ROW_ID       FROM " +
        deletes + u"       WHERE DELETED_AT IN (" + delete_states + u")) AND   b." + l.column_sql +
        u" IS NOT NULL UNION SELECT a." + l.id + u" FROM " + adds + u" a WHERE VYR_STATE_ID IN (" + add_states +
        u") AND   a." + l.column_sql + u" IS NOT NULL) r";
    l.id = u"r.raster_id";
    rc = l.add(rows.c_str(), u"");
  }
  return id_log_failed(inst, "db_log_raster_ids_by_states() error %d\n", rc);
}

int db_log_raster_ids_by_query(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                               const VYRWCHAR* table, const std::vector<int64_t>& states, DB_LOGFILE_INFO* log,
                               int64_t* count) {
  if (!inst || !registration || !table || !log) return QO_INVALID_POINTER;
  if (count) *count = 0;
  RasterIdLog l(p, inst);
  int rc = l.open(*registration, table, log);
  if (rc == 0 && !states.empty())
    rc = l.add(nullptr, u"VYR_STATE_ID IN (" + id_list(states) + u") AND " + l.column_sql + u" IS NOT NULL", count);
  return id_log_failed(inst, "db_log_raster_ids_by_query() error %d\n", rc);
}

int db_log_raster_ids_by_condition(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                   const VYRWCHAR* table, const std::u16string& condition, DB_LOGFILE_INFO* log) {
  if (!inst || !registration || !table || !log) return QO_INVALID_POINTER;
  // The condition stands inside brackets as one expression, or not at all.
  if (int rc = vyr::common::db_sql_fragment_check(condition))
    return id_log_failed(inst, "db_log_raster_ids_by_condition() error %d\n", rc);
  RasterIdLog l(p, inst);
  int rc = l.open(*registration, table, log);
  if (rc == 0) rc = l.add(nullptr, u" ( " + condition + u" ) AND " + l.column_sql + u" IS NOT NULL");
  return id_log_failed(inst, "db_log_raster_ids_by_condition() error %d\n", rc);
}

int db_delete_orphan_rasters_by_log(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                                    const DB_LOGFILE_INFO& log, const std::u16string& rasters,
                                    const std::u16string& business, const std::u16string& adds, int32_t commit) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string col = p.column_name(column.column_name);
  // A table shared with other log files keeps them apart by data id.
  const bool keyed = vyr::common::db_log_has_data_id(log);
  const std::u16string log_rows =
      u"SELECT vyr_row_id FROM " + p.log_data_table(inst, &log) + (keyed ? u" WHERE logfile_data_id = ?" : u"");
  const std::u16string sql =
      p.orphan_query ? p.orphan_query(rasters, log_rows, business, adds, col)
                     : u"SELECT r.raster_id FROM " + rasters + u" r WHERE r.raster_id IN (" + log_rows +
                           u") AND NOT EXISTS (SELECT b." + col + u" FROM " + business + u" b WHERE b." + col +
                           u" = r.raster_id) AND NOT EXISTS (SELECT a." + col + u" FROM " + adds + u" a WHERE a." +
                           col + u" = r.raster_id)";
  const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = p.calls->prepare(st, inst, sql, std::span(&param, keyed ? 1 : 0), true);
  if (rc == 0 && keyed) rc = st.setInt(1, 0, log.data_id);
  if (rc == 0) rc = st.execute();
  // The ids first: the deletions run on the connection the result set would hold.
  std::vector<int32_t> ids;
  for (; rc == 0; rc = st.fetch()) {
    bool null = false;
    int64_t id = 0;
    if ((rc = p.calls->int64(st, 1, &null, &id)) != 0) break;
    if (!null) ids.push_back(int32_t(id));
  }
  if (rc != QO_NO_MORE_ROWS) {
    if (p.keep_error && st.lastError().code != 0) p.keep_error(inst, st.lastError());
    return id_log_failed(inst, "db_delete_orphan_rasters_by_log() error %d\n", rc);
  }
  st.reset();
  for (int32_t id : ids)
    if (int r = DB_raster_def_delete(inst, column.rastercolumn_id, id, commit))
      return id_log_failed(inst, "db_delete_orphan_rasters_by_log() error %d\n", r);
  return 0;
}

}  // namespace vyr::cli
