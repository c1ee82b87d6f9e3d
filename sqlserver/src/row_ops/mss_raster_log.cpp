/*
 * Logs raster ids from a table's delta rows into a working logfile, and later deletes the rasters
 * from that log that are left without a row. A maker (the add_ and by_ methods) fills log_ and
 * hands its result to made_by, which sets made_. The clean-up methods do nothing while made_ is
 * false, so callers can run them for tables without a raster column too. The maker has to run
 * while the rows still exist, and the orphan delete after they are gone. An object holds one log
 * at a time, and its destructor discards a log that is still made.
 */
#include "row_ops/mss_raster_log.h"

#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "editing/mss_edit.h"
#include "logfile/mss_log.h"
#include "raster/mss_raster_column.h"
#include "raster/mss_raster_store.h"
#include "state_edits/mss_state_edit.h"
#include "stream/mss_st_raster_value.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

bool db_delta_raster_in_row(const QO_RASTERCOLUMN& column) {
  return db_raster_storage_kind(column) == kRasterKindStRaster;
}

std::u16string db_delta_raster_id(const QO_RASTERCOLUMN& column) {
  const std::u16string name = db_edit_column_name(column.column_name);
  // The suffix goes on after the name is bracketed, so it reads a member of the value and is not
  // part of the identifier: [IMG] becomes [IMG].raster_id.
  return db_delta_raster_in_row(column) ? name + u".raster_id" : name;
}

// The registration is kept by reference and the instance by pointer; both must outlive this
// object, whose destructor may still delete a log.
MssRasterLog::MssRasterLog(DB_INSTANCE* inst, const DB_REGINFO& r) : inst_(inst), registration_(r) {}

MssRasterLog::~MssRasterLog() { discard(); }

bool MssRasterLog::wanted() const { return (registration_.object_flags & DB_REG_RASTER) != 0; }

int MssRasterLog::made_by(int rc) {
  // The name decides, not rc: a maker that fails after naming its log still sets made_, and one
  // that fails before leaves nothing to delete.
  made_ = log_.name[0] != 0;
  return rc;
}

int MssRasterLog::add_states(const MssDeltaNames& n, const std::vector<int64_t>& states) {
  if (!wanted()) return 0;
  discard();  // a retried collection starts a new log
  // discard leaves the old name in log_. Without this reset, a maker failing early would make
  // made_by take the deleted log for a new one.
  log_ = DB_LOGFILE_INFO{};
  count_ = 0;
  return made_by(db_log_raster_ids_by_query(inst_, &registration_, n.adds.c_str(), states, &log_, &count_));
}

int MssRasterLog::add_selected(const MssDeltaNames& n, const std::u16string& states) {
  if (!wanted()) return 0;
  discard();
  log_ = DB_LOGFILE_INFO{};
  // Unknown must not read as 0: the trim skips clean_up when count() is 0 and would leave the
  // rasters behind.
  count_ = -1;
  return made_by(db_log_raster_ids_by_condition(inst_, &registration_, n.adds.c_str(),
                                                u"VYR_STATE_ID IN (" + states + u")", &log_));
}

int MssRasterLog::by_logfile(const MssDeltaNames& n, const DB_LOGFILE_INFO& rows, int64_t state) {
  if (!wanted()) return 0;
  count_ = -1;
  // A pool table's record keeps its bare name: the maker joins it qualified.
  DB_LOGFILE_INFO source{};
  // A failure here comes before the maker runs, so made_ is unchanged.
  if (int rc = db_delta_qualified_log(inst_, rows, &source)) return rc;
  return made_by(db_log_raster_ids_by_logfile(inst_, &registration_, n.adds.c_str(), &source, state, &log_));
}

int MssRasterLog::by_condition(const MssDeltaNames& n, const std::u16string& condition) {
  if (!wanted()) return 0;
  count_ = -1;
  return made_by(db_log_raster_ids_by_condition(inst_, &registration_, n.adds.c_str(), condition, &log_));
}

int MssRasterLog::by_states(const MssDeltaNames& n, const std::u16string& delete_states,
                            const std::u16string& add_states) {
  if (!wanted()) return 0;
  count_ = -1;
  return made_by(db_log_raster_ids_by_states(inst_, &registration_, n.adds, n.deletes, delete_states, add_states, &log_));
}

int MssRasterLog::delete_orphans(int32_t commit) {
  if (!made_) return 0;
  QO_RASTERCOLUMN column{};
  const std::u16string table = db_state_table_name(inst_, registration_);
  const std::u16string user = db_current_user_name(inst_);
  int rc = DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, user.c_str(), &column);
  // A pool table's record keeps its bare name: the delete names it qualified.
  DB_LOGFILE_INFO joined{};
  // Each step runs only if the one before succeeded; on a failure the log stays for finish or
  // discard.
  if (rc == 0) rc = db_delta_qualified_log(inst_, log_, &joined);
  if (rc == 0) rc = db_rastercolumn_delete_orphan_rasters_by_log(inst_, &registration_, &column, &joined, commit);
  return rc;
}

int MssRasterLog::clean_up(int32_t commit) {
  if (!made_) return 0;
  // delete_orphans runs first, as an argument; finish is handed over as a callback, because the
  // log must outlive the delete that reads it.
  return db_delta_clean_up_end(inst_, delete_orphans(commit), [this] { finish(); });
}

void MssRasterLog::finish() {
  if (!made_) return;
  // Cleared before the delete, so the destructor does not try again when the delete fails.
  made_ = false;
  if (DB_log_delete(inst_, log_.name) != 0)
    MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "Unable to delete working raster logfile %U.\n", log_.name);
}

void MssRasterLog::discard() {
  if (!made_) return;
  made_ = false;
  // Taken before the delete, whose own error could otherwise replace the one being reported. The
  // delete's result is ignored.
  MssKeptError keep(inst_);
  DB_log_delete(inst_, log_.name);
}

}  // namespace vyr::sqlserver
