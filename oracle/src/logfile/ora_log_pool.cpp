// The admin schema's pool of log-file tables kept at its size: tables 1 to the size,
// each listed in the pool catalogue; a surplus table goes only while no live connection
// holds it. And the log-table settings zeroed before a pool is made.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

std::u16string pool_catalogue(const DB_INSTANCE* inst) { return inst->admin_schema + u".VYR_logfile_pool"; }
std::u16string pool_table(const DB_INSTANCE* inst, int32_t n) {
  return inst->admin_schema + u".VYR_logpool_" + db_log_decimal(n);
}

int32_t pool_run(DB_INSTANCE* inst, const std::u16string& sql, int32_t kind) {
  return db_log_map_ora(db_execute_immediate(inst, sql.c_str(), 0, kind));
}

// A statement with one bound table number, committed.
int32_t pool_bound(DB_INSTANCE* inst, const std::u16string& sql, int32_t n) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.setInt(1, 0, n);
  if (rc == 0) rc = c.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return db_log_map_ora(c.lastError().native);
  return c.commit();
}

// The numbers of the pool tables the admin schema has.
int32_t pool_tables_listed(DB_INSTANCE* inst, std::vector<int32_t>* out) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :owner AND TABLE_NAME LIKE "
                         u"'VYR\\_LOGPOOL\\_%' ESCAPE '\\' ");
  std::u16string owner = inst->admin_schema;
  if (owner.size() >= 2 && owner.front() == u'"' && owner.back() == u'"') owner = owner.substr(1, owner.size() - 2);
  if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.executeRowset(100);
  const std::u16string prefix = u"VYR_LOGPOOL_";
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[129] = {};
    int ind = 0;
    c.getWString(1, &ind, name, 129);
    const std::u16string t = name;
    if (t.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = vyr::core::narrow(t.substr(prefix.size()).c_str());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long n = std::strtol(digits.c_str(), nullptr, 10);
    if (n > 0 && n <= 2147483647L) out->push_back(int32_t(n));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : db_log_map_ora(c.lastError().native);
}

// Whether a live connection holds the pool table.
int32_t pool_table_held(DB_INSTANCE* inst, int32_t n, bool* held) {
  *held = false;
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT LP.vyr_id FROM " + pool_catalogue(inst) + u" LP, " + inst->admin_schema +
                             u".PROCESS_INFORMATION PR WHERE LP.vyr_id = PR.vyr_id and LP.table_id = :pool_id ");
  if (rc == 0) rc = c.setInt(1, 0, n);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return db_log_map_ora(c.lastError().native);
  int ind = 0;
  int32_t id = 0;
  c.getInt(1, &ind, &id);
  *held = id > 0;
  return 0;
}

}  // namespace

int db_update_logfile_pool(DB_INSTANCE* inst, int32_t size) {
  if (!inst) return QO_INVALID_POINTER;
  std::vector<int32_t> listed;
  if (int32_t rc = pool_tables_listed(inst, &listed)) return rc;
  std::set<int32_t> present;
  std::vector<int32_t> surplus;
  for (int32_t n : listed) {
    if (n <= size) {
      present.insert(n);
      continue;
    }
    bool held = false;
    if (int32_t rc = pool_table_held(inst, n, &held)) return rc;
    if (held) continue;  // it goes once its connection lets it go
    if (int32_t rc = pool_bound(inst, u"DELETE FROM " + pool_catalogue(inst) + u" WHERE table_id = :table_id ", n))
      return rc;
    surplus.push_back(n);
  }
  for (int32_t n : surplus)
    if (int32_t rc = pool_run(inst, u"DROP TABLE " + pool_table(inst, n) + u" ", kExecEndsTransaction)) return rc;
  OraLogStorage st;
  bool storage_read = false;
  for (int32_t n = 1; n <= size; ++n) {
    if (present.count(n)) continue;
    if (!storage_read) {
      if (int32_t rc = db_log_storage(inst, inst->admin_schema, nullptr, &st)) return rc;
      storage_read = true;
    }
    const std::u16string table = pool_table(inst, n), id = db_log_decimal(n);
    const std::u16string ddl[] = {
        u"CREATE TABLE " + table + u" (logfile_data_id INTEGER NOT NULL,vyr_row_id INTEGER NOT NULL) " + st.ld_storage,
        u"CREATE INDEX vyr_logpool_" + id + u"_idx1 ON " + table + u" (logfile_data_id, vyr_row_id) " +
            st.ld_index_data_id,
        u"CREATE INDEX vyr_logpool_" + id + u"_idx2 ON " + table + u" (vyr_row_id) " + st.ld_index_rowid};
    for (const std::u16string& sql : ddl)
      if (int32_t rc = pool_run(inst, sql, kExecEndsTransaction)) return rc;
    if (int32_t rc = pool_bound(inst, u"INSERT INTO " + pool_catalogue(inst) + u" (table_id) VALUES (:table_id) ", n))
      return rc;
    // Every connection of the engine borrows pool tables and writes its ids into them;
    // no grant option.
    if (int32_t rc = pool_run(inst, u"GRANT SELECT, INSERT, UPDATE, DELETE ON " + table + u" TO PUBLIC", kExecCommit))
      return rc;
  }
  return 0;
}

int db_log_pool_config_reset(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const char* const names[] = {"MINSTANDALONELOGS", "MAXSTANDALONELOGS", "LOGFILEPOOLSIZE", "ALLOWSESSIONLOGFILE"};
  for (const char* name : names) {
    const std::u16string sql = u"UPDATE  " + inst->admin_schema +
                               u".SERVER_CONFIG set num_prop_value = 0 WHERE prop_name='" + vyr::core::widen(name) +
                               u"' ";
    if (db_execute_immediate(inst, sql.c_str(), 0, kExecPlain) != 0) {
      std::string lower = name;
      for (char& ch : lower) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "server_config parameter %s does not exist...\n",
                       lower.c_str());
    }
  }
  return db_commit(inst) == OCI_SUCCESS ? 0 : QO_DB_IO_ERROR;
}

}  // namespace vyr::ora
