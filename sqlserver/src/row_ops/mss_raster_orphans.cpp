/*
 * Keeps a working logfile of raster ids for one operation and deletes the rasters in it that no
 * longer have a row, inside the caller's transaction. One of the by_ makers runs before the rows
 * are removed; clean_up, or delete_orphans and then finish, runs afterwards. made_ links the two
 * halves: it is set once the log has a name, and the later methods return at once without it. A
 * log still made when the object ends is discarded by the destructor.
 */
#include "row_ops/mss_raster_orphans.h"

#include <string>

#include "catalog/mss_name_parse.h"
#include "logfile/mss_log.h"
#include "raster/mss_raster_store.h"
#include "state_edits/mss_state_edit.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

// Only a reference to the registration is kept, so it must live as long as this object.
MssRasterOrphanLog::MssRasterOrphanLog(DB_INSTANCE* inst, const DB_REGINFO& r) : inst_(inst), registration_(r) {}

MssRasterOrphanLog::~MssRasterOrphanLog() { discard(); }

bool MssRasterOrphanLog::wanted() const { return (registration_.object_flags & DB_REG_RASTER) != 0; }

// A maker that failed may have made the log before: it is deleted with the others.
int MssRasterOrphanLog::made(int rc) {
  // Set from the name whatever rc says, so a maker that returns an error after naming its log
  // still leaves it to the destructor.
  made_ = log_.name[0] != 0;
  return rc;
}

int MssRasterOrphanLog::by_logfile(const MssDeltaNames& n, const DB_LOGFILE_INFO& rows, int64_t state) {
  if (!wanted()) return 0;
  // A pool table's record keeps its bare name: the maker joins it qualified.
  DB_LOGFILE_INFO source{};
  // Returning here leaves made_ as it was, since no log has been started.
  if (int rc = db_delta_qualified_log(inst_, rows, &source)) return rc;
  return made(db_log_raster_ids_by_logfile(inst_, &registration_, n.adds.c_str(), &source, state, &log_));
}

int MssRasterOrphanLog::by_condition(const MssDeltaNames& n, const std::u16string& condition) {
  if (!wanted()) return 0;
  return made(db_log_raster_ids_by_condition(inst_, &registration_, n.adds.c_str(), condition, &log_));
}

int MssRasterOrphanLog::by_states(const MssDeltaNames& n, const std::u16string& delete_states,
                                  const std::u16string& add_states) {
  if (!wanted()) return 0;
  return made(db_log_raster_ids_by_states(inst_, &registration_, n.adds, n.deletes, delete_states, add_states, &log_));
}

int MssRasterOrphanLog::delete_orphans() {
  // Also covers a table without a raster column, where the makers return 0 and log nothing.
  if (!made_) return 0;
  QO_RASTERCOLUMN column{};
  const std::u16string table = db_state_table_name(inst_, registration_);
  const std::u16string user = db_current_user_name(inst_);
  // If this lookup fails, the later steps are skipped and its code is returned; the log remains.
  int rc = DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, user.c_str(), &column);
  DB_LOGFILE_INFO joined{};
  if (rc == 0) rc = db_delta_qualified_log(inst_, log_, &joined);
  // Without a commit: the deletes belong to the caller's unit of work, which a later
  // failure rolls back whole.
  if (rc == 0) rc = db_rastercolumn_delete_orphan_rasters_by_log(inst_, &registration_, &column, &joined, 0);
  return rc;
}

void MssRasterOrphanLog::finish() {
  if (!made_) return;
  made_ = false;
  if (DB_log_delete(inst_, log_.name) != 0)
    MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "Unable to delete working raster logfile %U.\n", log_.name);
}

int MssRasterOrphanLog::clean_up() {
  if (!made_) return 0;
  const int rc = delete_orphans();
  if (rc == 0) {
    // A failure to delete the log is only printed, so the result stays 0.
    finish();
  } else {
    // Must be in place before finish, whose log delete could overwrite the extended error of the
    // failed orphan delete.
    MssKeptError keep(inst_);
    finish();
  }
  return rc;
}

void MssRasterOrphanLog::discard() {
  if (!made_) return;
  // Cleared first, so a later call, the destructor's included, does nothing.
  made_ = false;
  MssKeptError keep(inst_);
  DB_log_delete(inst_, log_.name);
}

}  // namespace vyr::sqlserver
