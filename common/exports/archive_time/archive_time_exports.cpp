// The archive moment written once over the policy the back-end registered
// (ArchiveTimeRegistration): the history table's lock and the DBMS clock stay its own.
#include "vyr/backend_api.h"
#include "vyr/common/archive_exports.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_stream_get_archive_time(DB_STREAM* stream, const VYRWCHAR* table, double* moment, struct tm* date) {
  const vyr::common::ArchiveTimePolicy* policy = vyr::common::archive_time_policy();
  if (!policy) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_archive_export_get_time(stream, *policy, table, moment, date);
}

}  // extern "C"
