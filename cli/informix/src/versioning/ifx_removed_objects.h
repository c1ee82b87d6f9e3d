// The rasters and XML documents of the rows a state operation removes on Informix:
// their ids collected into temporary log files before the rows go, and afterwards the
// collected ones no business or adds row refers to any more deleted, with the caller's
// unit of work. The common log bodies run with this back-end's names and log files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_id_logs.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/logfile_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

const vyr::cli::RasterIdLogPolicy& ifx_raster_id_log_policy();
const vyr::cli::DeltaLogPolicy& ifx_delta_log_policy();
vyr::cli::DeltaNames ifx_delta_names(DB_INSTANCE* inst, const DB_REGINFO& registration);

// The distinct values of `column` of the rows `from` (the open log file's own table when
// empty) and `condition` select, added to the open log file.
int db_log_add_query_ids(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                         const VYRWCHAR* condition, int64_t* count);

// The raster log file of one operation: made by a collection, deleted when this goes
// (the extended error of a failure being reported kept).
class IfxRasterLog {
 public:
  IfxRasterLog(DB_INSTANCE* inst, const DB_REGINFO& registration) : inst_(inst), reg_(registration) {}
  ~IfxRasterLog() { drop(); }
  IfxRasterLog(const IfxRasterLog&) = delete;
  IfxRasterLog& operator=(const IfxRasterLog&) = delete;
  // The raster ids of base rows deleted in `deleted_in` and of adds rows of `added_in`
  // (selections of state ids the engine wrote).
  int by_states(const vyr::cli::DeltaNames& names, const std::u16string& deleted_in, const std::u16string& added_in);
  // The raster ids of the adds rows under the engine's condition.
  int by_condition(const vyr::cli::DeltaNames& names, const std::u16string& condition);
  // The collected rasters no row holds any more deleted (nothing committed), then the
  // log file.
  int remove_orphans(const vyr::cli::DeltaNames& names);
  void drop();

 private:
  static std::u16string raster_table(const QO_RASTERCOLUMN& column);
  DB_INSTANCE* inst_;
  const DB_REGINFO& reg_;
  DB_LOGFILE_INFO log_{};
  bool made_ = false;
};

}  // namespace vyr::informix
