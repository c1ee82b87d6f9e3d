// The moment a comparison of archive differences starts from, taken alike on every
// back-end: the named tables locked against their writers, the DBMS clock read while the
// locks hold, then the locks let go, so that every change committed later lies after the
// moment. The lock statement, the clock and how the locks end are the back-end's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::common {

// The back-end's steps of one moment on its connection.
class ArchiveMomentSteps {
 public:
  virtual ~ArchiveMomentSteps() = default;
  // 0 when the moment may be taken now; otherwise the code to answer before anything
  // runs (QO_TRANS_IN_PROGRESS where letting the locks go would take the caller's work).
  virtual int may_start() = 0;
  // The names the lock statements take for the table (one or more, locked in the order
  // given), checked and appended to *names; its code otherwise.
  virtual int target(const VYRWCHAR* table, std::vector<std::u16string>* names) = 0;
  // Before the first lock.
  virtual int begin() { return 0; }
  // The table locked in a mode that waits for its writers, held until release.
  virtual int lock(const std::u16string& name) = 0;
  // The clock as a moment (an OLE date), read while the locks hold.
  virtual int clock(double* moment) = 0;
  // The locks let go; runs whatever came before.
  virtual int release() = 0;
};

// Steps whose tables each lock under one name.
class OneNameMomentSteps : public ArchiveMomentSteps {
 public:
  // The table's name as the lock statement takes it, checked; its code otherwise.
  virtual int table_name(const VYRWCHAR* table, std::u16string* name) = 0;
  int target(const VYRWCHAR* table, std::vector<std::u16string>* names) final {
    std::u16string name;
    if (int rc = table_name(table, &name)) return rc;
    names->push_back(name);
    return 0;
  }
};

// DB_archive_differences_init over the steps: QO_INVALID_POINTER for a missing argument
// or name or a count below 0, *moment cleared first; every name checked before the first lock; the locks in
// order, the first failure stopping them; the release runs once the locks began, and
// the first failure wins with the connection's error it left; a failed release answers
// its own code. *moment is set only when every step succeeded.
int db_archive_differences_moment(DB_INSTANCE* instance, int32_t count, const VYRWCHAR* const* tables,
                                  double* moment, ArchiveMomentSteps& steps);
inline int db_archive_differences_moment(DB_INSTANCE* instance, int32_t count, const VYRWCHAR* const* tables,
                                         double* moment, ArchiveMomentSteps&& steps) {
  return db_archive_differences_moment(instance, count, tables, moment, steps);
}

}  // namespace vyr::common
