// The instance's connections as its process rows count them. At the CONNECTIONS setting
// the rows of vanished connections are purged first, so that a full instance is not
// reported full by connections that are gone.
#include <cstdint>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_sequences.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::db2 {

namespace {

int count_rows(DB_INSTANCE* inst, int64_t* rows) {
  const int rc = db_table_get_row_count(inst, db_make_system_table_name(inst, SystemTable::kProcessInformation), rows);
  if (rc != 0) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                     x.text);
  }
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t, int32_t* count) {
  using namespace vyr::db2;
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  int64_t rows = 0;
  if (int rc = count_rows(inst, &rows)) return rc;
  // The rows are 32-bit counts here; more rows than that is no count.
  if (rows > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *count = static_cast<int32_t>(rows);
  if (rows == 0 || !inst->server_config || rows < inst->server_config->connections) return 0;
  db_instance_xerr_clear(inst);
  Db2ProcCall call(u"vyr_purge_pinfo", db_call_text(u"vyr_purge_pinfo", 3), {proc_wide(vyr::core::wstr(inst->database))});
  call.order = Db2CallOrder::kCommitFirst;
  call.map = Db2CodeMap::kDbmsError;
  if (db_call_procedure(inst, call) != 0) return QO_DB_IO_ERROR;
  // The count after the purge; a failure keeps the first count.
  if (int rc = count_rows(inst, &rows)) return rc;
  if (rows > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *count = static_cast<int32_t>(rows);
  return 0;
}
