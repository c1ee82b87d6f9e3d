// DB2 for z/OS gathers no statistics and reorganises no table from the engine: both
// answer 0 with nothing run, and say so in the log.
#include "tables/db2_dbms_stats.h"

#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_table_analyze(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* table, bool) {
  if (!inst || !table) return QO_INVALID_POINTER;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_table_analyze(%U): no statistics gathered on DB2 for z/OS\n",
                   table);
  return 0;
}

int db_table_reorg(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* table, int32_t* count) {
  if (!inst || !table) return QO_INVALID_POINTER;
  if (count) *count = 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_table_reorg(%U): no reorganisation on DB2 for z/OS\n", table);
  return 0;
}

}  // namespace vyr::db2
