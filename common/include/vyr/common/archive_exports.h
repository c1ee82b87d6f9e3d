// Archive exports whose steps are the same on every back-end; the lock and the clock
// are the back-end's own SQL.
#pragma once

#include <cstdint>
#include <ctime>
#include <new>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/errors.h"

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

// The registration keeps its own copy of the policy.
class ArchiveTimeRegistration {
 public:
  explicit ArchiveTimeRegistration(const ArchiveTimePolicy& policy);
};

// The first step of DB_stream_query_archive_differences: the arguments checked, the
// counts and id lists emptied, then the stream's instance checked (QO_INVALID_POINTER
// for a missing one); *instance is the stream's.
int db_archive_differences_begin(DB_STREAM* stream, const DB_REGINFO* registration, const DB_ARCHIVE_INFO* archive,
                                 int64_t counts[3], int64_t* ids[3], DB_INSTANCE** instance);

// The caller's copies of the inserted, updated and deleted ids (malloc'd; none for an
// empty list). On a failure none is kept: QO_OUT_OF_MEMORY.
int db_archive_differences_answer(const std::vector<int64_t>& inserted, const std::vector<int64_t>& updated,
                                  const std::vector<int64_t>& deleted, int64_t counts[3], int64_t* ids[3]);

// Frees the caller's copies and zeroes the counts.
void db_archive_differences_drop(int64_t counts[3], int64_t* ids[3]);

// DB_stream_query_archive_differences around the back-end's classification: the first
// step above, then body(instance); a bad_alloc out of it drops the copies and is
// QO_OUT_OF_MEMORY.
template <class Body>
int db_archive_export_differences(DB_STREAM* stream, const DB_REGINFO* registration, const DB_ARCHIVE_INFO* archive,
                                  int64_t counts[3], int64_t* ids[3], Body&& body) {
  DB_INSTANCE* instance = nullptr;
  if (int rc = db_archive_differences_begin(stream, registration, archive, counts, ids, &instance)) return rc;
  try {
    return body(instance);
  } catch (const std::bad_alloc&) {
    db_archive_differences_drop(counts, ids);
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
