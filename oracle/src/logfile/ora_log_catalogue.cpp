// Each owner's log-file catalogue: vyr_logfiles, the shared data table vyr_logfile_data
// and the id sequence, made in the owner's schema; its rows written, read and removed.
// No PUBLIC grant: a log file is read by its owner, the admin or a grantee.
#include <algorithm>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "catalog/ora_dbtune.h"
#include "transactions/ora_trans.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// A statement prepared and run without fetching a row: 0, or Oracle's code.
int32_t log_probe(DB_INSTANCE* inst, const std::u16string& sql) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  int32_t ora = rc > 0 ? rc : 0;
  if (rc == 0) {
    rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
    if (rc != 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      ora = e.code;
    }
  }
  db_vya_free(&vya);
  return rc == 0 ? 0 : (ora ? ora : 1);
}

bool log_catalogue_checked(DB_INSTANCE* inst, const std::u16string& owner) {
  for (const std::u16string& o : inst->log_catalogues)
    if (db_wstr_casecmp(inst, o.c_str(), owner.c_str()) == 0) return true;
  return false;
}

void grant_delete_to_admin(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& object) {
  if (db_wstr_casecmp(inst, owner.c_str(), inst->admin_schema.c_str()) == 0) return;
  db_execute_immediate(inst, (u"GRANT DELETE ON " + object + u" TO " + inst->admin_schema).c_str(), 0,
                       kExecEndsTransaction);
}

int log_end_change(DB_INSTANCE* inst, OraCursor& c) { return db_trans_in_user_trans(inst) ? 0 : c.commit(); }

int32_t log_ora_code(const OraCursor& c) { return c.lastError().native; }

}  // namespace

int db_log_system_tables_exist(DB_INSTANCE* inst, const std::u16string& owner) {
  if (log_catalogue_checked(inst, owner)) return 0;
  if (log_probe(inst, u"SELECT logfile_data_id FROM " + db_log_catalogue(owner) + u" ") != 0) return QO_TABLE_NOEXIST;
  if (log_probe(inst, u"SELECT logfile_data_id FROM " + db_log_shared_table(owner) + u" ") != 0) return QO_TABLE_NOEXIST;
  // 8002: the sequence is there, not yet used by this session.
  const int32_t seq = log_probe(inst, u"SELECT " + owner + u".vyr_logfile_lid_gen.currval FROM DUAL");
  if (seq != 0 && seq != 8002) return QO_TABLE_NOEXIST;
  inst->log_catalogues.push_back(owner);
  return 0;
}

int db_log_storage(DB_INSTANCE* inst, const std::u16string& user, const char* what, OraLogStorage* out) {
  *out = OraLogStorage{};
  const std::u16string keyword = u"LOGFILE_" + user;
  DB_DBTUNE_KEYWORD* k = nullptr;
  const int rc = vyr::common::db_dbtune_get_logfile_keyword(inst, keyword.c_str(), &k);
  // The defaults keyword counts as the user's when it has rows (the read marks it).
  if (rc == QO_KEYWORD_NO_ROWS || rc == QO_TABLE_NOEXIST || (rc == 0 && (!k || !k->own_rows))) {
    if (!what) return 0;
    const std::string message = std::string("Warning: DBTUNE file does not contain either LOGFILE_DEFAULTS or %U "
                                            "keywords. VYR ") +
                                what + " will be created using DBMS default values for user '%U'.\n";
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message.c_str(), keyword.c_str(), user.c_str());
    return 0;
  }
  if (rc != 0) return rc;
  const struct {
    int32_t id;
    std::u16string* into;
  } params[] = {{kLF_INDEXES, &out->lf_indexes},         {kLF_STORAGE, &out->lf_storage},
                {kLD_STORAGE, &out->ld_storage},         {kLD_INDEX_DATA_ID, &out->ld_index_data_id},
                {kLD_INDEX_ROWID, &out->ld_index_rowid}, {kSESSION_STORAGE, &out->session_storage},
                {kSESSION_INDEX, &out->session_index}};
  for (const auto& p : params) {
    const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, p.id);
    if (!v) continue;
    *p.into = v;
    // The clause is written into DDL as it stands: it must stay one piece of it.
    if (vyr::common::db_sql_fragment_check(*p.into) != 0) {
      *out = OraLogStorage{};
      return QO_INVALID_PARAM_VALUE;
    }
  }
  return 0;
}

int db_log_system_tables_create(DB_INSTANCE* inst, const std::u16string& owner) {
  if (db_trans_in_user_trans(inst)) return QO_LOG_SYSTEM_FAILURE;  // DDL would commit the caller's work
  struct Step {
    std::u16string sql;
    const char* object;
  };
  OraLogStorage st;
  if (int rc = db_log_storage(inst, owner, "logfile system tables", &st)) return rc;
  const std::u16string data = db_log_shared_table(owner);
  // The keys take LF_INDEXES as their index's clause when it is given.
  const std::u16string using_index = st.lf_indexes.empty() ? u"" : u"  USING INDEX " + st.lf_indexes;
  const Step steps[] = {
      {u"CREATE TABLE " + db_log_catalogue(owner) +
           u" (  logfile_name    NVARCHAR2(256) NOT NULL,  logfile_id      INTEGER NOT NULL,  logfile_data_id INTEGER "
           u"NOT NULL,  registration_id INTEGER NOT NULL,  flags           INTEGER NOT NULL,  session_tag     INTEGER "
           u"NOT NULL,  logfile_data_db    NVARCHAR2(32),  logfile_data_owner NVARCHAR2(32),  logfile_data_table "
           u"NVARCHAR2(98)," +
           (st.lf_indexes.empty() ? u"   " : u"  ") +
           u"column_name        NVARCHAR2(32),   CONSTRAINT vyr_logfiles_pk  PRIMARY KEY (logfile_id)" + using_index +
           u",  CONSTRAINT vyr_logfiles_uk  UNIQUE (logfile_name)" + using_index + u") " + st.lf_storage,
       "VYR_LOGFILES"},
      {u"CREATE TABLE " + data + u" (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      INTEGER NOT NULL) " +
           st.ld_storage,
       "VYR_LOGFILE_DATA"},
      {u"CREATE INDEX " + owner + u".vyr_logfile_data_idx1 ON " + data + u" (logfile_data_id, vyr_row_id) " +
           st.ld_index_data_id,
       "VYR_LOGFILE_DATA_IDX1"},
      {u"CREATE INDEX " + owner + u".vyr_logfile_data_idx2 ON " + data + u" (vyr_row_id) " + st.ld_index_rowid,
       "VYR_LOGFILE_DATA_IDX2"},
      {u"CREATE SEQUENCE " + owner + u".vyr_logfile_lid_gen", "VYR_LOGFILE_LID_GEN"},
  };
  bool data_made = false;
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The indexes come with a shared table made now; one found made has its own.
    if ((i == 2 || i == 3) && !data_made) continue;
    const int32_t ora = db_execute_immediate(inst, steps[i].sql.c_str(), 0, kExecEndsTransaction);
    if (i == 1) data_made = ora == 0;
    if (ora == 0 || ora == 955) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Unable to create the %U.%s, error = %d.\nSQL:\n%U\n\nDBMS error code: %d\n%U\n%U\n",
                     owner.c_str(), steps[i].object, db_log_map_ora(ora), steps[i].sql.c_str(),
                     inst->common.xerr.dbms_code, inst->common.xerr.message, inst->common.xerr.text);
    return QO_LOG_SYSTEM_FAILURE;
  }
  grant_delete_to_admin(inst, owner, db_log_catalogue(owner));
  grant_delete_to_admin(inst, owner, data);
  if (!log_catalogue_checked(inst, owner)) inst->log_catalogues.push_back(owner);
  return 0;
}

int S_register_logfile(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare,
                    DB_LOGFILE_INFO* info) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In S_register_logfile (%U,%U)...\n", owner.c_str(), bare.c_str());
  if (info->registration_id > 2147483647) return QO_INVALID_PARAM_VALUE;
  int64_t id = 0;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT " + owner + u".vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
    if (rc == 0) rc = c.execute();
    if (rc != 0) return log_ora_code(c) == 2289 || log_ora_code(c) == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
    int ind = 0;
    if (int r = c.getInt64(1, &ind, &id)) return r;
  }
  const int32_t tag = (info->flags & DB_LOG_PERSISTENT) ? 0 : db_log_state(inst)->session;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"INSERT INTO " + db_log_catalogue(owner) +
                         u" (logfile_name,logfile_id,logfile_data_id,registration_id,flags,session_tag,column_name,"
                         u"logfile_data_db,logfile_data_owner,logfile_data_table) VALUES (:name,:id,:data_id,:reg_id,"
                         u":flags,:ses_tag, :col_name, :data_db, :data_owner, :data_table)");
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.setInt(2, 0, int32_t(id));
  if (rc == 0) rc = c.setInt(3, 0, int32_t(id));
  if (rc == 0) rc = c.setInt(4, 0, int32_t(info->registration_id));
  if (rc == 0) rc = c.setInt(5, 0, info->flags);
  if (rc == 0) rc = c.setInt(6, 0, tag);
  if (rc == 0) rc = c.setWString(7, info->column_name[0] ? 0 : 1, info->column_name);
  if (rc == 0) rc = c.setWString(8, 1, u"");
  if (rc == 0) rc = c.setWString(9, info->data_owner[0] ? 0 : 1, info->data_owner);
  if (rc == 0) rc = c.setWString(10, info->data_table[0] ? 0 : 1, info->data_table);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return log_ora_code(c) == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  if (int r = log_end_change(inst, c)) return r;
  vyr::core::wcopy(info->name, DB_LOG_NAME_LEN, (owner + u"." + bare).c_str());
  info->logfile_id = info->data_id = int32_t(id);
  info->session_tag = tag;
  return 0;
}

int S_cached_query_logfile(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare,
                         std::vector<DB_LOGFILE_INFO>* out) {
  out->clear();
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                     u"column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM " +
                         db_log_catalogue(owner) + u" WHERE logfile_name = :log_name");
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return log_ora_code(c) == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  for (; rc == 0; rc = c.fetch()) {
    DB_LOGFILE_INFO r = db_log_catalogue_row(c, owner);
    int ind = 0;
    c.getWString(9, &ind, r.data_owner, DB_LOG_PART_LEN);
    c.getWString(10, &ind, r.data_table, DB_LOG_PART_LEN);
    out->push_back(r);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

DB_LOGFILE_INFO db_log_catalogue_row(OraCursor& c, const std::u16string& owner) {
  DB_LOGFILE_INFO r = {};
  VYRWCHAR bare[DB_LOG_NAME_LEN] = {};
  int ind = 0;
  int32_t reg = 0;
  c.getWString(1, &ind, bare, DB_LOG_NAME_LEN);
  c.getInt(2, &ind, &r.logfile_id);
  c.getInt(3, &ind, &r.data_id);
  c.getInt(4, &ind, &reg);
  c.getInt(5, &ind, &r.flags);
  c.getInt(6, &ind, &r.session_tag);
  c.getWString(7, &ind, r.column_name, DB_LOG_COLUMN_LEN);
  r.registration_id = reg;
  vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, (owner + u"." + bare).c_str());
  return r;
}

int S_query_logfile(DB_INSTANCE* inst, const std::u16string& owner, int64_t registration_id,
                      std::vector<DB_LOGFILE_INFO>* out) {
  out->clear();
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                     u"column_name FROM " +
                         db_log_catalogue(owner) + (registration_id > 0 ? u" WHERE (registration_id = :reg_id)" : u""));
  if (rc == 0 && registration_id > 0) rc = c.setInt(1, 0, int32_t(registration_id));
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return log_ora_code(c) == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  for (; rc == 0; rc = c.fetch()) {
    const DB_LOGFILE_INFO r = db_log_catalogue_row(c, owner);
    // A standalone or session table's log file is its connection's.
    if (r.flags & (DB_LOG_STANDALONE | DB_LOG_SESSION)) continue;
    out->push_back(r);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_delete_logfiles_table_by_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t logfile_id) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"DELETE FROM " + db_log_catalogue(owner) + u" WHERE logfile_id = :lf_id ");
  if (rc == 0) rc = c.setInt(1, 0, logfile_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return log_ora_code(c) == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  return log_end_change(inst, c);
}

int db_log_new_data_id(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* info) {
  int64_t id = 0;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT " + owner + u".vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
    if (rc == 0) rc = c.execute();
    if (rc != 0) return log_ora_code(c) == 2289 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
    int ind = 0;
    if (int r = c.getInt64(1, &ind, &id)) return r;
  }
  if (int rc = db_log_set_data_id(inst, owner, int32_t(id), info->logfile_id)) return rc;
  info->data_id = int32_t(id);
  return 0;
}

int db_log_set_data_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t data_id, int32_t logfile_id) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"UPDATE " + db_log_catalogue(owner) + u" set logfile_data_id = :lf_data_id WHERE logfile_id = :lf_id");
  if (rc == 0) rc = c.setInt(1, 0, data_id);
  if (rc == 0) rc = c.setInt(2, 0, logfile_id);
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc != 0) return db_log_map_ora(log_ora_code(c));
  if (rows == 0) return QO_LOG_NOEXIST;
  return log_end_change(inst, c);
}

int db_log_set_flags(DB_INSTANCE* inst, const std::u16string& owner, int32_t flags, int32_t logfile_id) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"UPDATE " + db_log_catalogue(owner) + u" SET flags = :flags WHERE logfile_id = :lf_id");
  if (rc == 0) rc = c.setInt(1, 0, flags);
  if (rc == 0) rc = c.setInt(2, 0, logfile_id);
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc != 0) return db_log_map_ora(log_ora_code(c));
  if (rows == 0) return QO_LOG_NOEXIST;
  return log_end_change(inst, c);
}

int S_update_logfile_name(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare,
                          int32_t logfile_id) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In S_update_logfile_name (%U,%d)...\n", bare.c_str(), logfile_id);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"UPDATE " + db_log_catalogue(owner) + u" SET logfile_name = :logfile_name WHERE logfile_id = :log_id ");
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.setInt(2, 0, logfile_id);
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc != 0) return db_log_map_ora(log_ora_code(c));
  if (rows == 0) return QO_LOG_NOEXIST;
  return log_end_change(inst, c);
}

int S_cached_delete_logfile(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"DELETE FROM " + db_log_catalogue(owner) + u" WHERE logfile_name = :log_name ");
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc != 0) return db_log_map_ora(log_ora_code(c));
  if (rows == 0) return QO_LOG_NOEXIST;
  return log_end_change(inst, c);
}

int S_delete_shared_logfile_data_table(DB_INSTANCE* inst, const std::u16string& table) {
  if (db_trans_in_user_trans(inst))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "\nS_delete_shared_logfile_data_table() USER Transaction Logfile Delete - No Commit on Delete\n");
  return db_log_map_ora(db_execute_immediate(inst, (u"DELETE FROM " + table).c_str(), 0, db_log_exec_kind(inst)));
}

int S_delete_log_data_by_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t data_id) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"DELETE FROM " + db_log_shared_table(owner) + u" WHERE logfile_data_id = :data_id");
  if (rc == 0) rc = c.setInt(1, 0, data_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return db_log_map_ora(log_ora_code(c));
  return log_end_change(inst, c);
}

int db_log_truncate_table(DB_INSTANCE* inst, const std::u16string& table) {
  // TRUNCATE is DDL: inside a user transaction the rows are deleted instead.
  if (db_trans_in_user_trans(inst)) return S_delete_shared_logfile_data_table(inst, table);
  const std::u16string sql = u"TRUNCATE TABLE " + table + u" REUSE STORAGE ";
  return db_log_map_ora(db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction));
}

int S_log_purge_deleted_data(DB_INSTANCE* inst, const std::u16string& owner) {
  const std::u16string sql = u"DELETE FROM " + db_log_shared_table(owner) +
                             u" WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ logfile_data_id from " +
                             db_log_catalogue(owner) + u")";
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, db_log_exec_kind(inst));
  // No catalogue: nothing to purge.
  return ora == 942 || ora == 1403 ? 0 : db_log_map_ora(ora);
}

int db_log_clear_data(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  const std::u16string table = db_make_logfile_data_table_name(inst, *info);
  const bool own = vyr::common::db_log_in_own_table(*info) || info->pool_table > 0;
  if (!own && !(info->flags & DB_LOG_DELETE_BY_ID)) {
    // The old rows stay behind the old data id until the purge.
    return db_log_new_data_id(inst, db_log_owner_of(inst, *info), info);
  }
  // A table of its own is emptied whole.
  if (db_log_without_data_id(*info)) return db_log_truncate_table(inst, table);
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"DELETE FROM " + table + u" WHERE logfile_data_id = :data_id");
  if (rc == 0) rc = c.setInt(1, 0, info->data_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return db_log_map_ora(log_ora_code(c));
  return log_end_change(inst, c);
}

namespace {

int log_count(DB_INSTANCE* inst, const std::u16string& table, const DB_LOGFILE_INFO& log, bool by_id, int64_t* count) {
  *count = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT count(DISTINCT vyr_row_id) FROM  " + table + (by_id ? u" WHERE logfile_data_id = :id" : u""));
  if (rc == 0 && by_id) rc = c.setInt(1, 0, log.data_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return db_log_map_ora(log_ora_code(c));
  int ind = 0;
  return c.getInt64(1, &ind, count);
}

}  // namespace

int db_log_count_shared(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) {
  return log_count(inst, db_log_shared_table(db_log_owner_of(inst, log)), log, true, count);
}

int db_log_count_session(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) {
  return log_count(inst, db_make_logfile_data_table_name(inst, log), log, true, count);
}

int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) {
  const bool own = vyr::common::db_log_in_own_table(log) || log.pool_table > 0 || (log.flags & DB_LOG_WHOLE_NAME);
  if (!own) return db_log_count_shared(inst, log, count);
  if (log.flags & DB_LOG_SESSION) return db_log_count_session(inst, log, count);
  return log_count(inst, db_make_logfile_data_table_name(inst, log), log, !db_log_without_data_id(log), count);
}

}  // namespace vyr::ora
