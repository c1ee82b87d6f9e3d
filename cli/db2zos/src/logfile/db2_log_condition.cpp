// DB2 for z/OS's modulo is SYSIBM.MOD.
#include "logfile/db2_log_condition.h"

namespace vyr::db2 {

const char16_t* db_log_temporary_condition() { return u" SYSIBM.MOD(flags,2) = 0"; }

}  // namespace vyr::db2
