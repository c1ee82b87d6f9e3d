// The log-file store: ids written and removed in FORALL blocks of 100, each open log
// file with its own data id beside its own ids; the pool calls of logfile_util; the
// connection's session and standalone tables.
#include <algorithm>
#include <ctime>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr char16_t kBlockEnd[] = u"; EXCEPTION WHEN OTHERS THEN RAISE; END; ";

// Runs a block over one block of ids: :start and :end, and each PL/SQL table bound as
// an array of `count` elements.
struct LogBlockArray {
  const char* name;
  void* values;
  int32_t size;
};

int log_run_block(DB_INSTANCE* inst, const std::u16string& sql, const LogBlockArray* arrays, size_t n_arrays,
              uint32_t count) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t start = 1, end = int32_t(count);
  uint32_t used[4] = {count, count, count, count};
  vya.bind_count = int32_t(2 + n_arrays);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":start", &start, sizeof start, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":end", &end, sizeof end, SQLT_INT, nullptr, nullptr);
  for (size_t i = 0; rc == 0 && i < n_arrays; ++i)
    rc = db_vya_bind_array_of_struct(&vya, arrays[i].name, arrays[i].values, arrays[i].size, SQLT_INT, nullptr,
                                     nullptr, uint32_t(kLogBlock), &used[i], 0, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, db_log_exec_kind(inst));
  db_vya_free(&vya);
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

// A standalone table of its own takes its ids as one array INSERT.
int log_insert_rows(DB_INSTANCE* inst, const std::u16string& table, const int64_t* ids, uint32_t count) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  int32_t rc = db_vya_prepare_stmt(&vya, (u"INSERT INTO " + table + u" (vyr_row_id) VALUES (:vyr_row_id) ").c_str());
  if (rc == 0)
    rc = db_vya_bind_array_of_struct(&vya, ":vyr_row_id", const_cast<int64_t*>(ids), sizeof(int64_t), SQLT_INT,
                                     nullptr, nullptr, 0, nullptr, sizeof(int64_t), nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, int32_t(count), db_log_exec_kind(inst));
  db_vya_free(&vya);
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

void log_create_failure(DB_INSTANCE* inst, const char* what, const std::u16string& name, int32_t ora) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create %s %U, error = %d.\n ", what, name.c_str(), ora);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n ", inst->common.xerr.dbms_code,
                   inst->common.xerr.message, inst->common.xerr.text);
}

}  // namespace

int OraLogStore::insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) {
  const std::u16string table = db_make_logfile_data_table_name(inst_, log);
  const bool shared = !vyr::common::db_log_in_own_table(log) && !(log.flags & DB_LOG_WHOLE_NAME);
  const std::u16string target = shared ? db_log_shared_table(db_log_owner_of(inst_, log)) : table;
  const std::u16string sql = u"DECLARE BEGIN /* Wendal plsql */ FORALL indx IN:start .. :end INSERT INTO " + target +
                             u" (logfile_data_id,vyr_row_id) VALUES (:data_id(indx), :row_id(indx))" + kBlockEnd;
  for (size_t at = 0; at < ids.size(); at += kLogBlock) {
    const uint32_t n = uint32_t(std::min(kLogBlock, ids.size() - at));
    int rc = 0;
    if (db_log_without_data_id(log)) {
      rc = log_insert_rows(inst_, table, ids.data() + at, n);
    } else {
      int32_t data_ids[kLogBlock];
      int64_t rows[kLogBlock];
      for (uint32_t i = 0; i < n; ++i) {
        data_ids[i] = log.data_id;
        rows[i] = ids[at + i];
      }
      const LogBlockArray arrays[] = {{":data_id", data_ids, sizeof(int32_t)}, {":row_id", rows, sizeof(int64_t)}};
      rc = log_run_block(inst_, sql, arrays, 2, n);
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int OraLogStore::delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) {
  const std::u16string table = db_make_logfile_data_table_name(inst_, log);
  const bool by_data_id = !db_log_without_data_id(log);
  const std::u16string sql =
      u"DECLARE BEGIN /* Wendal plsql */ FORALL indx IN:start .. :end DELETE FROM " + table + u" WHERE " +
      (by_data_id ? u"logfile_data_id = :lf_data_id(indx)  AND " : u"") + u"vyr_row_id = :vyr_row_id(indx)" +
      kBlockEnd;
  for (size_t at = 0; at < ids.size(); at += kLogBlock) {
    const uint32_t n = uint32_t(std::min(kLogBlock, ids.size() - at));
    int32_t data_ids[kLogBlock];
    int64_t rows[kLogBlock];
    for (uint32_t i = 0; i < n; ++i) {
      data_ids[i] = log.data_id;
      rows[i] = ids[at + i];
    }
    const LogBlockArray with_id[] = {{":lf_data_id", data_ids, sizeof(int32_t)}, {":vyr_row_id", rows, sizeof(int64_t)}};
    const LogBlockArray rows_only[] = {{":vyr_row_id", rows, sizeof(int64_t)}};
    const int rc = by_data_id ? log_run_block(inst_, sql, with_id, 2, n) : log_run_block(inst_, sql, rows_only, 1, n);
    if (rc != 0) return rc;
  }
  return 0;
}

int OraLogStore::pool_take(int32_t* table) { return db_log_pool_get_id(inst_, table); }

int db_log_pool_get_id(DB_INSTANCE* inst_, int32_t* table) {
  *table = 0;
  LogFileState* s = db_log_state(inst_);
  if (!s || !inst_->config || inst_->config->logfilepoolsize <= 0) return 0;
  const int64_t now = int64_t(std::time(nullptr));
  int32_t reclaim = 0;
  const int32_t vyr_id = db_get_current_vyr_id(inst_);
  if (!vyr::common::db_log_pool_may_ask(*s, vyr_id, now, &reclaim)) return 0;
  int32_t in_id = vyr_id, check = reclaim ? 1 : 2, out = 0;
  int16_t out_ind = 0;
  const OraPackageBind binds[] = {{":in_vyr_id", &in_id, sizeof in_id, SQLT_INT},
                                  {":in_check_orphans", &check, sizeof check, SQLT_INT},
                                  {":out_table_id", &out, sizeof out, SQLT_INT, &out_ind}};
  const std::u16string block = db_package_call_text(inst_->admin_schema, u"logfile_util", u"logfile_pool_get_id",
                                                    u":in_vyr_id,:in_check_orphans,:out_table_id ");
  const int rc = db_package_call(inst_, block, binds, "logfile_util", "logfile_pool_get_id");
  if (rc != 0) return rc;
  *table = out_ind == -1 ? 0 : out;
  vyr::common::db_log_pool_answered(s, now, reclaim, *table);
  return 0;
}

int db_log_pool_truncate(DB_INSTANCE* inst, const std::u16string& table) {
  if (db_trans_in_user_trans(inst)) return S_delete_shared_logfile_data_table(inst, table);
  std::u16string name = table;
  const OraPackageBind binds[] = {{":in_table_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR}};
  const std::u16string block =
      db_package_call_text(inst->admin_schema, u"logfile_util", u"logpool_tab_trunc", u":in_table_name");
  const std::string message =
      "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema) + ".logfile_util.logpool_tab_trunc";
  return db_package_run(inst, block, binds, message.c_str());
}

int db_log_pool_release_id(DB_INSTANCE* inst, int32_t table) {
  int32_t in_id = table;
  const OraPackageBind binds[] = {{":in_table_id", &in_id, sizeof in_id, SQLT_INT}};
  const std::u16string block =
      db_package_call_text(inst->admin_schema, u"logfile_util", u"logfile_pool_rel_id", u":in_table_id ");
  return db_package_call(inst, block, binds, "logfile_util", "logfile_pool_rel_id");
}

bool OraLogStore::may_create_tables() const { return db_trans_in_user_trans(inst_) == 0; }

int OraLogStore::create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) {
  *temporary = 0;
  return session ? S_create_session_table(inst_, qualified, bare) : S_create_standalone_table(inst_, qualified, bare);
}

int S_create_session_table(DB_INSTANCE* inst, std::u16string* qualified, std::u16string* bare) {
  return log_create_own_table(inst, true, qualified, bare);
}

int S_create_standalone_table(DB_INSTANCE* inst, std::u16string* qualified, std::u16string* bare) {
  return log_create_own_table(inst, false, qualified, bare);
}

int log_create_own_table(DB_INSTANCE* inst_, bool session, std::u16string* qualified, std::u16string* bare) {
  MUB_print_vyrerr(inst_->common.log, VYR_LOG_DIAG,
                   session ? "In S_create_session_table...\n" : "In S_create_standalone_table...\n");
  const std::u16string owner = db_log_current_user(inst_);
  const std::u16string id = db_log_decimal(db_get_current_vyr_id(inst_));
  OraLogStorage st;
  if (int rc = db_log_storage(inst_, owner, session ? "logfile session table" : "standalone logfile table", &st))
    return rc;
  std::vector<std::u16string> steps;
  if (session) {
    *bare = db_make_session_table_name(inst_, nullptr);
    *qualified = db_make_session_table_name(inst_, owner.c_str());
    steps = {u"CREATE TABLE " + *qualified + u" (logfile_data_id INTEGER NOT NULL,vyr_row_id INTEGER NOT NULL) " +
                 st.session_storage,
             u"CREATE INDEX " + owner + u".vyr_logsession_" + id + u"_idx1 ON " + *qualified +
                 u" (logfile_data_id,vyr_row_id) " + st.session_index,
             u"CREATE INDEX " + owner + u".vyr_logsession_" + id + u"_idx2 ON " + *qualified + u" (vyr_row_id) " +
                 st.session_index};
  } else {
    // A standalone table's number is never used twice on the connection.
    const std::u16string n = db_log_decimal(++inst_->log_standalone_number);
    *bare = db_make_logdata_table_name(inst_, nullptr);
    *qualified = db_make_logdata_table_name(inst_, owner.c_str());
    steps = {u"CREATE TABLE " + *qualified + u" (vyr_row_id INTEGER NOT NULL) " + st.session_storage,
             u"CREATE INDEX " + owner + u".vyr_logdata_" + id + u"_" + n + u"_idx1 ON " + *qualified +
                 u" (vyr_row_id) " + st.session_index};
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const int32_t ora = db_execute_immediate(inst_, steps[i].c_str(), 0, kExecEndsTransaction);
    if (ora != 0) {
      log_create_failure(inst_, i == 0 ? "table" : "index", i == 0 ? *qualified : steps[i], ora);
      // A table left without its indexes is not used.
      if (i > 0) db_execute_immediate(inst_, (u"DROP TABLE " + *qualified).c_str(), 0, kExecEndsTransaction);
      return QO_LOG_SYSTEM_FAILURE;
    }
  }
  // The admin schema removes what a dead connection leaves.
  if (db_wstr_casecmp(inst_, owner.c_str(), inst_->admin_schema.c_str()) != 0)
    db_execute_immediate(inst_, (u"GRANT ALL ON " + *qualified + u" TO " + inst_->admin_schema).c_str(), 0,
                         kExecEndsTransaction);
  return 0;
}

}  // namespace vyr::ora
