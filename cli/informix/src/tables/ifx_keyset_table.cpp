// The connection's keyset table on Informix: a temporary table of the connection, named
// by the connection's own id, in the log-file storage DBTUNE gives, once checked as a
// storage clause.
#include <string>

#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/keyset_table.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;

constexpr int32_t kParamLdStorage = 16;

int keyset_sql(DB_INSTANCE* inst, Text* table, Text* sql) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_logfile_keyword(inst, u"LOGFILE_DEFAULTS", &k)) return rc;
  const Text storage = k ? vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kParamLdStorage)) : Text();
  if (!vyr::informix::db_storage_clause_ok(storage)) return QO_INVALID_PARAM_VALUE;
  *table = u"keyset_" + vyr::core::widen(std::to_string(inst->vyr_id));
  *sql = u"CREATE TEMP TABLE " + *table +
         u" (   KEYSET_ID INTEGER NOT NULL,   LONG_VAL INTEGER,   STR_VAL  VARCHAR(255),   DBL_VAL  DOUBLE PRECISION,   "
         u"DATE_VAL DATETIME YEAR TO SECOND ) " +
         storage;
  return 0;
}

// Committed on the primary connection once it ran, the DBMS's error kept.
int run_keyset_ddl(DB_INSTANCE* inst, const Text& sql) {
  return vyr::informix::db_execute_ddlsql(inst, sql, true, vyr::informix::kCommitAfter);
}

const vyr::cli::KeysetPolicy& keyset_policy() {
  static const vyr::cli::KeysetPolicy policy{
      [](DB_INSTANCE* inst) {
        return vyr::cli::KeysetState{&inst->keyset_table, &inst->keyset_ids, &inst->keyset_next_id,
                                     &inst->keyset_created};
      },
      keyset_sql,
      [](const Text& table) { return table; },
      static_cast<int32_t>(vyr::common::CursorRole::kPrimary),
      run_keyset_ddl,
      // The rows of a deleted keyset stay in the client's transaction.
      false,
      QO_NOT_SET_UP,
      static_cast<int32_t>(vyr::common::CursorRole::kPrimary),
  };
  return policy;
}

}  // namespace

extern "C" {

int DB_keysettable_create(DB_INSTANCE* inst, VYRWCHAR* name) {
  return vyr::cli::db_keysettable_create(keyset_policy(), inst, name);
}

int DB_keysettable_get_keyset_id(DB_INSTANCE* inst, int32_t* id) {
  return vyr::cli::db_keysettable_get_keyset_id(keyset_policy(), inst, id);
}

int DB_keysettable_delete_keyset(DB_INSTANCE* inst, int32_t id) {
  return vyr::cli::db_keysettable_delete_keyset(keyset_policy(), inst, id);
}

int DB_keysettable_remove(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_keysettable_remove(keyset_policy(), inst, name);
}

}  // extern "C"
