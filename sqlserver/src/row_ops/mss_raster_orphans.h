// The raster log of a delta-row operation on a table with a raster column: the raster
// ids of the row versions about to go, collected before they go, and afterwards the
// rasters no business or adds row holds any more deleted, then the log.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "row_ops/mss_row_ops.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

class MssRasterOrphanLog {
 public:
  MssRasterOrphanLog(DB_INSTANCE* inst, const DB_REGINFO& registration);
  ~MssRasterOrphanLog();
  // Only a table with a raster column gets a log; the makers do nothing otherwise.
  bool wanted() const;
  // The adds rows of the state whose row ids the log lists.
  int by_logfile(const MssDeltaNames& names, const DB_LOGFILE_INFO& rows, int64_t state);
  // The adds rows under a condition written here.
  int by_condition(const MssDeltaNames& names, const std::u16string& condition);
  // The business rows deleted in the first states and the adds rows of the second (each
  // a selection of state ids written here).
  int by_states(const MssDeltaNames& names, const std::u16string& delete_states, const std::u16string& add_states);
  // Deletes the rasters among the logged ids that no row holds; the log stays.
  int delete_orphans();
  // Deletes the log after success; a log that cannot be deleted is told, not failed.
  void finish();
  // The orphans, then the log (the first failure's error kept).
  int clean_up();
  // Deletes the log alone, the error of the failure before kept.
  void discard();

 private:
  int made(int rc);
  DB_INSTANCE* inst_;
  const DB_REGINFO& registration_;
  DB_LOGFILE_INFO log_{};
  bool made_ = false;
};

}  // namespace vyr::sqlserver
