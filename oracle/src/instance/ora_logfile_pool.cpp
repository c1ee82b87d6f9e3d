// The administration entries of the log-file pool: its catalogue made (the log-table
// settings zeroed first) or found, then the pool brought to its size.
#include <string>

#include "logfile/ora_log.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/errors.h"

namespace {

bool storage_given(const DB_SYSTAB_STORAGE_CONFIG* st, int slot) {
  return st && st->state >= 100 && st->text[slot][0] != 0;
}

}  // namespace

extern "C" {

int DB_instance_logfile_pool_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t pool_size) {
  using namespace vyr::ora;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (pool_size < 0) return QO_INVALID_PARAM_VALUE;
  const std::u16string table = storage_given(st, DB_SYSTAB_B_STORAGE) ? st->text[DB_SYSTAB_B_STORAGE] : u"";
  const std::u16string index = storage_given(st, DB_SYSTAB_B_INDEX_USER) ? st->text[DB_SYSTAB_B_INDEX_USER] : u"";
  // The clauses are written into the DDL as they stand.
  if (vyr::common::db_sql_fragment_check(table) != 0 || vyr::common::db_sql_fragment_check(index) != 0)
    return QO_INVALID_PARAM_VALUE;
  if (int rc = db_log_pool_config_reset(inst)) return rc;
  const std::u16string sql = u"CREATE TABLE " + inst->admin_schema +
                             u".VYR_logfile_pool (table_id INTEGER NOT NULL, vyr_id INTEGER NULL, CONSTRAINT "
                             u"logfile_pool_pk PRIMARY KEY (table_id)" +
                             (index.empty() ? u"" : u" USING INDEX " + index) + u") " + table;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora != 0 && ora != 955) return db_log_map_ora(ora);
  return db_update_logfile_pool(inst, pool_size);
}

int DB_instance_logfile_pool_tables_exist(DB_INSTANCE* inst, int32_t pool_size) {
  using namespace vyr::ora;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (pool_size < 0) return QO_INVALID_PARAM_VALUE;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  const std::u16string probe = u"SELECT table_id FROM " + inst->admin_schema + u".VYR_logfile_pool";
  int32_t rc = db_vya_prepare_stmt(&vya, probe.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  db_vya_free(&vya);
  if (rc == 942) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc > 0 ? db_log_map_ora(rc) : rc;
  return db_update_logfile_pool(inst, pool_size);
}

}  // extern "C"
