// A table marked as changed in a state through the engine's procedure vyr_flag_modified,
// on the autonomous connection: its statement is prepared once per connection and kept.
// The procedure commits nothing (the multiversioned views' triggers call it too, and DB2
// refuses a COMMIT under a trigger), so the mark is committed here, on its own connection,
// as soon as it is written: a reader of the marks sees it whatever the edit's transaction
// does next.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "connection/db2_statement_cache.h"
#include "shared_state/db2_procedures.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// Characters of the procedure's message output.
constexpr int32_t kMessageLen = 512;
// DB2's SQLCODE of a duplicate key: the mark is there already.
constexpr int32_t kDuplicateKey = -803;

// A CLI failure: the statement's diagnostics become the extended error and it is freed.
int flag_call_failed(DB_INSTANCE* inst, vyr::db2::Db2CachedCursor& e) {
  vyr::db2::db_instance_set_cursor_xerr(inst, e.statement.lastError());
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_registered_table_mark_modified: %d, %U\nDB_registered_table_mark_modified: %U\n",
                   int(x.dbms_code), x.message, x.text);
  const DB_XERR kept = inst->common.xerr;
  vyr::db2::db_cache_stmt_free(inst, e);
  inst->common.xerr = kept;
  return QO_DB_IO_ERROR;
}

}  // namespace

extern "C" {

// A null state gives the kept statement back.
int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_STATE_INFO* state) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::db2::Db2CachedCursor& e = vyr::db2::db_cache_entry(inst, vyr::db2::Db2Named::kFlagModified);
  if (!state) {
    vyr::db2::db_cache_stmt_free(inst, e);
    return 0;
  }
  if (!registration) return QO_INVALID_POINTER;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    using vyr::common::CursorParam;
    using vyr::common::ParamDirection;
    if (!e.prepared) {
      const CursorParam params[] = {{DB_CT_INTEGER, 4, ParamDirection::kInput},
                                    {DB_CT_INT64, 8, ParamDirection::kInput},
                                    {DB_CT_INTEGER, 4, ParamDirection::kOutput},
                                    {DB_CT_NSTRING, kMessageLen, ParamDirection::kOutput}};
      const std::u16string sql = u"call " + vyr::db2::db_make_vyr_object_name(u"vyr_flag_modified") + u"(?,?,?,?)";
      if (e.statement.prepareCall(inst, nullptr, sql, params, false, vyr::common::CursorRole::kAutonomous) != 0)
        return flag_call_failed(inst, e);
      e.prepared = 1;
      vyr::db2::db_cache_count_cursor(inst, 1);
    }
    ++e.hits;
    int rc = e.statement.setInt(1, 0, registration->registration_id);
    if (rc == 0) rc = e.statement.setInt64(2, 0, state->state_id);
    if (rc == 0) rc = e.statement.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return flag_call_failed(inst, e);
    int32_t code = 0;
    bool null = false;
    VYRWCHAR message[kMessageLen + 1] = {};
    (void)e.statement.getParamInt(3, &code, &null);
    (void)e.statement.getParamWString(4, message, kMessageLen + 1);
    // A mark already there is the mark asked for.
    if (null || code == 0 || code == kDuplicateKey) return vyr::db2::db_autonomous_commit(inst);
    DB_XERR& x = inst->common.xerr;
    vyr_xerr_clear(&x);
    vyr::db2::DB_CLI_ERROR record{};
    (void)vyr::db2::db_cli_set_proc_error(inst, &record, code, message, u"vyr_flag_modified");
    vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, u"Error executing stored procedure vyr_flag_modified");
    vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, message);
    return x.code;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
