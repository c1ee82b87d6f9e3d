/*
 * Gathers raster ids into log files before rows are deleted and removes the unreferenced rasters
 * afterwards; a smaller class does this for one row without a log. Both depend on call order:
 * collect or check while the rows exist, remove_orphans or remove once they are gone. The log
 * records form one list that the collecting calls extend, remove_orphans reads and the destructor
 * empties.
 */
#include "versioning/db2_removed_rasters.h"

#include "raster_store/db2_raster_logs.h"
#include "registry/db2_delta_rows.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::db2 {

// The registration is held by reference, so it must outlive the last collect or remove_orphans
// call.
Db2RemovedRasters::Db2RemovedRasters(DB_INSTANCE* inst, const DB_REGINFO& registration)
    : inst_(inst), reg_(registration) {}

Db2RemovedRasters::~Db2RemovedRasters() { drop(); }

// A record for the next filler, kept whatever it answers: a log file it named is one it made.
DB_LOGFILE_INFO* Db2RemovedRasters::next() {
  logs_.emplace_back();
  // The pointer is good only until the next emplace_back, which may move the vector's records.
  return &logs_.back();
}

int Db2RemovedRasters::collect(const std::u16string& adds, const DB_LOGFILE_INFO& rows, int64_t state) {
  if (!(reg_.object_flags & DB_REG_RASTER)) return 0;
  return db_raster_deleted_logfile_by_state_log(inst_, &reg_, adds.c_str(), &rows, state, next());
}

int Db2RemovedRasters::collect_where(const std::u16string& table, const std::u16string& condition) {
  if (!(reg_.object_flags & DB_REG_RASTER)) return 0;
  return db_raster_deleted_logfile_by_sql(inst_, &reg_, table.c_str(), condition, next());
}

int Db2RemovedRasters::remove_orphans() {
  if (logs_.empty()) return 0;
  std::u16string table = vyr::core::wstr(reg_.owner) + u"." + vyr::core::wstr(reg_.table_name);
  if (reg_.database_name[0]) table = vyr::core::wstr(reg_.database_name) + u"." + table;
  QO_RASTERCOLUMN column{};  // without a reference of its own: none is read into it
  int rc = DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, nullptr, &column);
  // The first failure ends the loop and is returned; drop still deletes the files of the logs not
  // reached.
  for (size_t i = 0; rc == 0 && i < logs_.size(); ++i)
    rc = db_rastercolumn_delete_orphan_rasters_by_log(inst_, &reg_, &column, &logs_[i], 0);
  return rc;
}

void Db2RemovedRasters::drop() {
  const DB_XERR kept = inst_->common.xerr;
  for (const DB_LOGFILE_INFO& log : logs_) {
    // A log file its filler could not name was never made.
    if (!log.name[0]) continue;
    // A failed delete is only logged, so the remaining files still get their turn.
    if (DB_log_delete(inst_, log.name) != 0)
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", log.name);
  }
  logs_.clear();
  inst_->common.xerr = kept;
}

int Db2AddsRowRaster::check(DB_STREAM* stream, const DB_REGINFO& reg, int32_t raster_id) {
  // Cleared first and set only at the end, so after an early return or a failed lookup remove does
  // nothing.
  unused_ = false;
  // The row-state lookup reports a null raster as 0, so such a row ends here.
  if (!(reg.object_flags & DB_REG_RASTER) || raster_id <= 0) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  const Db2DeltaNames n = db_delta_names(inst, reg);
  QO_RASTERCOLUMN column{};  // without a reference of its own: none is read into it
  if (int rc = DB_rastercolumn_get_info_by_name(inst, stream, n.business.c_str(), nullptr, inst->current_user, &column))
    return rc;
  vyr::odbc::CliCursor use;
  bool used = false;
  if (int rc = db_is_raster_multiply_used(stream, n.business, n.adds, reg.rowid_column, column.column_name, raster_id,
                                          true, &use, &used))
    return rc;
  rastercolumn_id_ = column.rastercolumn_id;
  raster_id_ = raster_id;
  unused_ = !used;
  return 0;
}

int Db2AddsRowRaster::remove(DB_INSTANCE* inst) const {
  return unused_ ? DB_raster_def_delete(inst, rastercolumn_id_, raster_id_, 0) : 0;
}

}  // namespace vyr::db2
