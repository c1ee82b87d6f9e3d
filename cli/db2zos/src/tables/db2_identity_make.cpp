// DB2 for z/OS makes no identity column: a column whose metadata asks for one stays a
// plain column (an added one keeps the numbers its rows were given), and the log says so.
#include <string>

#include "connection/db2_instance.h"
#include "tables/db2_metadata_columns.h"
#include "vyr/core/errlog.h"

namespace vyr::db2 {

int db_column_set_identity(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column, bool,
                           int64_t) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "%U.%U: no identity column on DB2 for z/OS, a plain column kept\n",
                   table.c_str(), column.c_str());
  return 0;
}

}  // namespace vyr::db2
