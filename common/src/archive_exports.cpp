// The archive moments every back-end answers alike.
#include "vyr/common/archive_exports.h"

#include <cstdlib>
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

ArchiveTimeRegistration::ArchiveTimeRegistration(const ArchiveTimePolicy& policy) {
  static ArchiveTimePolicy kept;
  kept = policy;
  registered_policy() = &kept;
}

int db_archive_differences_begin(DB_STREAM* stream, const DB_REGINFO* registration, const DB_ARCHIVE_INFO* archive,
                                 int64_t counts[3], int64_t* ids[3], DB_INSTANCE** instance) {
  if (!stream || !registration || !archive || !counts || !ids) return QO_INVALID_POINTER;
  for (int k = 0; k < 3; ++k) counts[k] = 0, ids[k] = nullptr;
  *instance = common_state(stream)->instance;
  return *instance ? 0 : QO_INVALID_POINTER;
}

int db_archive_differences_answer(const std::vector<int64_t>& inserted, const std::vector<int64_t>& updated,
                                  const std::vector<int64_t>& deleted, int64_t counts[3], int64_t* ids[3]) {
  const std::vector<int64_t>* lists[3] = {&inserted, &updated, &deleted};
  for (int k = 0; k < 3; ++k) {
    const std::vector<int64_t>& l = *lists[k];
    if (l.empty()) continue;
    ids[k] = static_cast<int64_t*>(std::malloc(l.size() * sizeof(int64_t)));
    if (!ids[k]) {
      db_archive_differences_drop(counts, ids);
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(ids[k], l.data(), l.size() * sizeof(int64_t));
    counts[k] = int64_t(l.size());
  }
  return 0;
}

void db_archive_differences_drop(int64_t counts[3], int64_t* ids[3]) {
  for (int j = 0; j < 3; ++j) std::free(ids[j]), ids[j] = nullptr, counts[j] = 0;
}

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
