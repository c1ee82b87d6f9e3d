// Archive exports whose steps are the same on every back-end; the lock and the clock
// are the back-end's own SQL.
#pragma once

#include <ctime>

#include "vyr/backend_api.h"

namespace vyr::common {

struct ArchiveTimePolicy {
  // Locks a history table in share mode until the caller's transaction ends, so that
  // a difference moment taken later waits for this stream's writes.
  int (*lock_history)(DB_STREAM* stream, const VYRWCHAR* table);
  // The DBMS clock: the Julian day of the UTC time and the broken-down local time.
  int (*dbms_time)(DB_INSTANCE* instance, double* moment, struct tm* date);
};

// DB_stream_get_archive_time: the history table (when named) locked, then the DBMS
// clock. The outputs are zeroed first; the stream's own archive time is not changed.
int db_archive_export_get_time(DB_STREAM* stream, const ArchiveTimePolicy& policy, const VYRWCHAR* table,
                               double* moment, struct tm* date);

// The policy of the back-end linked into this library, for the export of the group
// common/exports/archive_time (null: none registered). A back-end that takes the group
// registers it once, with an ArchiveTimeRegistration object at namespace scope in the
// file that defines it (its archive folder lies above its root).
const ArchiveTimePolicy* archive_time_policy();

class ArchiveTimeRegistration {
 public:
  explicit ArchiveTimeRegistration(const ArchiveTimePolicy& policy);
};

}  // namespace vyr::common
