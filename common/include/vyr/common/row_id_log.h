// A new log file of a registered table's row ids, filled as a query finds them: named
// and opened for ids (deleted by id with its table's rows), the ids added in blocks of
// 100, closed at the end, or dropped (closed and deleted) when the filling fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::common {

class RowIdLog {
 public:
  explicit RowIdLog(DB_INSTANCE* inst) : inst_(inst) {}

  // Names and opens the log over `reg`, whose table it names as `table`.
  int open(const DB_REGINFO& reg, const std::u16string& table);
  const VYRWCHAR* name() const { return info_.name; }
  // Adds an id; a full block goes to the log.
  int add(int64_t id);
  // The last block added and the log closed; a failed last block drops the log.
  int close();
  // Closed and deleted, the failure's extended error kept; answers `rc`.
  int drop(int rc);
  bool dropped() const { return dropped_; }

 private:
  DB_INSTANCE* inst_;
  DB_LOGFILE_INFO info_{};
  int32_t fd_ = 0;
  std::vector<int64_t> block_;
  bool dropped_ = false;
};

}  // namespace vyr::common
