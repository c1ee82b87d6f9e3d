/*
 * Returns static predicate text whose leading blank lets callers append it.
 */
#include "logfile/db2_log_condition.h"

namespace vyr::db2 {

const char16_t* db_log_temporary_condition() { return u" SYSFUN.MOD(flags,2) = 0"; }

}  // namespace vyr::db2
