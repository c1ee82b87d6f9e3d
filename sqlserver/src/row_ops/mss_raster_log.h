// The raster log of a delta-row operation on a table with a raster column: the raster
// ids of the row versions about to go, collected before they go, and afterwards the
// rasters no business or adds row holds any more deleted, then the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "row_ops/mss_row_ops.h"
#include "vyr/logfile_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// How a row's raster id is read from the raster column: the column itself, or the id in
// an ST_Raster value.
std::u16string db_delta_raster_id(const QO_RASTERCOLUMN& column);
// ST_Raster values keep their raster in the row: nothing is left behind when it goes.
bool db_delta_raster_in_row(const QO_RASTERCOLUMN& column);

class MssRasterLog {
 public:
  MssRasterLog(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // A log still made is deleted, the error of the failure that left it kept.
  ~MssRasterLog();
  // Only a table with a raster column gets a log; the makers do nothing otherwise.
  bool wanted() const;
  // The raster ids of the adds rows of the states.
  int add_states(const MssDeltaNames& names, const std::vector<int64_t>& states);
  // The same for the adds rows of the states a selection of this back-end's own yields;
  // how many ids it logged is not known.
  int add_selected(const MssDeltaNames& names, const std::u16string& states);
  // The adds rows of the state whose row ids the log lists.
  int by_logfile(const MssDeltaNames& names, const DB_LOGFILE_INFO& rows, int64_t state);
  // The adds rows under a condition written here.
  int by_condition(const MssDeltaNames& names, const std::u16string& condition);
  // The business rows deleted in the first states and the adds rows of the second (each
  // a selection of state ids written here).
  int by_states(const MssDeltaNames& names, const std::u16string& delete_states, const std::u16string& add_states);
  // Deletes the rasters among the logged ids that no row holds (each with the commit
  // flag) and keeps the log.
  int delete_orphans(int32_t commit);
  // delete_orphans, then the log (the first failure's error kept).
  int clean_up(int32_t commit);
  // Deletes the log after success; a log that cannot be deleted is told, not failed.
  void finish();
  // Deletes the log alone (after a failure), the error kept.
  void discard();
  // Ids logged; -1 when not known.
  int64_t count() const { return count_; }

 private:
  // A maker that failed may have made the log before: it is deleted with the others.
  int made_by(int rc);
  DB_INSTANCE* inst_;
  const DB_REGINFO& registration_;
  DB_LOGFILE_INFO log_{};
  bool made_ = false;
  int64_t count_ = 0;
};

}  // namespace vyr::sqlserver
