// The archive moments every back-end answers alike.
#include "vyr/common/archive_exports.h"

#include <cstring>
#include <new>

#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

const ArchiveTimePolicy*& registered_policy() {
  static const ArchiveTimePolicy* policy = nullptr;
  return policy;
}

}  // namespace

const ArchiveTimePolicy* archive_time_policy() { return registered_policy(); }

ArchiveTimeRegistration::ArchiveTimeRegistration(const ArchiveTimePolicy& policy) { registered_policy() = &policy; }

int db_archive_export_get_time(DB_STREAM* stream, const ArchiveTimePolicy& policy, const VYRWCHAR* table,
                               double* moment, struct tm* date) {
  if (!stream || !moment || !date) return QO_INVALID_POINTER;
  *moment = 0;
  std::memset(date, 0, sizeof *date);
  DB_INSTANCE* inst = common_state(stream)->instance;
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (table && table[0])
      if (int rc = policy.lock_history(stream, table)) return rc;
    return policy.dbms_time(inst, moment, date);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
