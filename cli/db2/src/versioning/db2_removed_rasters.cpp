#include "versioning/db2_removed_rasters.h"

#include "raster_store/db2_raster_logs.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::db2 {

Db2RemovedRasters::Db2RemovedRasters(DB_INSTANCE* inst, const DB_REGINFO& registration)
    : inst_(inst), reg_(registration) {}

Db2RemovedRasters::~Db2RemovedRasters() { drop(); }

int Db2RemovedRasters::collect(const std::u16string& adds, const DB_LOGFILE_INFO& rows, int64_t state) {
  if (!(reg_.object_flags & DB_REG_RASTER)) return 0;
  made_ = true;  // the filler names its log file before anything can fail after it
  return db_raster_deleted_logfile_by_state_log(inst_, &reg_, adds.c_str(), &rows, state, &log_);
}

int Db2RemovedRasters::collect_where(const std::u16string& adds, const std::u16string& condition) {
  if (!(reg_.object_flags & DB_REG_RASTER)) return 0;
  made_ = true;
  return db_raster_deleted_logfile_by_sql(inst_, &reg_, adds.c_str(), condition, &log_);
}

int Db2RemovedRasters::remove_orphans() {
  if (!made_) return 0;
  std::u16string table = vyr::core::wstr(reg_.owner) + u"." + vyr::core::wstr(reg_.table_name);
  if (reg_.database_name[0]) table = vyr::core::wstr(reg_.database_name) + u"." + table;
  QO_RASTERCOLUMN column{};  // without a reference of its own: none is read into it
  int rc = DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, nullptr, &column);
  if (rc == 0) rc = db_rastercolumn_delete_orphan_rasters_by_log(inst_, &reg_, &column, &log_, 0);
  return rc;
}

void Db2RemovedRasters::drop() {
  if (!made_) return;
  made_ = false;
  // A log file the filler could not name was never made.
  if (!log_.name[0]) return;
  const DB_XERR kept = inst_->common.xerr;
  if (DB_log_delete(inst_, log_.name) != 0)
    MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", log_.name);
  inst_->common.xerr = kept;
}

}  // namespace vyr::db2
