/*
 * Gathers the raster ids of rows about to be removed into a temporary log file, then deletes the
 * rasters nothing refers to any more; XML documents go through the delta log policy instead. The
 * two policy tables plug Informix naming and queries into the common log code, which calls back
 * into db_log_add_query_ids to fill a log. IfxRasterLog must collect before the rows are deleted
 * and call remove_orphans after, because the orphan check looks at the rows that remain. It keeps
 * a reference to the registration, which must outlive it.
 */
#include "versioning/ifx_removed_objects.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_xml_doc_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/cli/logfile/log_keys.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// "db:owner.table" (the raster lookup and the statements take the same form).
Text registered_name(DB_INSTANCE*, const DB_REGINFO& reg) {
  // Sized for database, owner and table together, with room for the separators and the terminator.
  VYRWCHAR name[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 4] = {};
  DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name);
  return name;
}

// Where the ids of one of the connection's temporary log files are: a pool table, a
// table of its own, or the current user's shared data table.
Text log_rows_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  // A positive pool table number wins; otherwise the name is built for the current user.
  if (log.pool_table > 0) return db_make_logpool_table_name(inst, log.pool_table);
  return db_make_logfile_data_table_name(inst, &log, nullptr, inst->current_user);
}

// The SELECT of a log file's ids.
Text log_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  return u"SELECT vyr_row_id FROM " + log_rows_table(inst, log) + vyr::cli::db_log_key_condition(log, u" WHERE ");
}

int delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                       const std::vector<const DB_LOGFILE_INFO*>& logs, bool) {
  // Passes log_ids as a callback, so the common code can embed a log's SELECT in its own
  // statements.
  return vyr::cli::db_xml_delete_orphan_docs_by_log(db_xml_orphan_policy(), inst, reg, columns, logs, log_ids);
}

// Ids move into a log file this many at a time.
constexpr size_t kIdBlock = 100;

}  // namespace

int db_log_add_query_ids(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                         const VYRWCHAR* condition, int64_t* count) {
  // Zeroed before the checks, so each early return leaves a count of 0.
  if (count) *count = 0;
  if (!inst || !column || !column[0]) return QO_INVALID_POINTER;
  Text table;
  if (from && from[0]) {
    table = vyr::core::wstr(from);
  } else {
    // Without a FROM text the descriptor must belong to an open log file, whose recorded table is
    // queried instead.
    const vyr::common::LogFileEntry* e = vyr::common::db_log_entry_find(inst->log_state, descriptor);
    if (!e) return QO_INVALID_LOG_DESCRIPTOR;
    table = vyr::core::wstr(e->info.table_name);
  }
  // DISTINCT keeps a value shared by several rows from being logged more than once by this query.
  Text sql = u"SELECT DISTINCT " + vyr::core::wstr(column) + u" FROM " + table;
  if (condition && condition[0]) sql += u" WHERE " + vyr::core::wstr(condition);
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  // The ids first: the log file writes them on its own connection.
  std::vector<int64_t> ids;
  {
    // The cursor lives in this inner block so that it is gone before the first id is written to
    // the log.
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst, sql, {}, true);
    if (rc == 0) rc = st.execute();
    // The row is read before fetch is called, so execute has to leave the cursor on the first row.
    // The loop ends only on a non-zero code, the normal one being QO_NO_MORE_ROWS.
    for (; rc == 0; rc = st.fetch()) {
      bool null = false;
      int64_t id = 0;
      if ((rc = calls.int64(st, 1, &null, &id)) != 0) break;
      // Rows with a NULL in the column hold no id and are skipped.
      if (!null) ids.push_back(id);
    }
    // Any other code is a failure, so a partly read list is never written to the log.
    if (rc != QO_NO_MORE_ROWS) {
      if (st.lastError().code != 0) db_cli_set_instance_xerr(inst, st.lastError());
      return rc;
    }
  }
  // 250 ids go in as blocks of 100, 100 and 50; an empty list writes nothing and still succeeds.
  // If a later block fails, the earlier ones stay in the log and the count stays 0.
  for (size_t i = 0; i < ids.size(); i += kIdBlock) {
    const size_t n = ids.size() - i < kIdBlock ? ids.size() - i : kIdBlock;
    if (int rc = DB_log_add_id_list(inst, descriptor, ids.data() + i, int32_t(n))) return rc;
  }
  if (count) *count = int64_t(ids.size());
  return 0;
}

const vyr::cli::RasterIdLogPolicy& ifx_raster_id_log_policy() {
  // Built once, on the first call, and shared by later callers through the returned reference.
  static const vyr::cli::RasterIdLogPolicy policy = [] {
    vyr::cli::RasterIdLogPolicy p{};
    p.calls = &ifx_primary_calls();
    // Every name the statements carry was checked as an identifier.
    p.column_name = [](const VYRWCHAR* column) { return vyr::core::wstr(column); };
    p.registered_name = registered_name;
    // Adapts the pointer this policy passes to log_rows_table, which takes a reference.
    p.log_data_table = [](DB_INSTANCE* inst, const DB_LOGFILE_INFO* log) { return log_rows_table(inst, *log); };
    // An Informix raster column holds the raster's id itself.
    p.raster_id_of = [](const QO_RASTERCOLUMN&, const Text& column_sql) { return column_sql; };
    p.add_ids_by_query = db_log_add_query_ids;
    p.lookup_name = registered_name;
    p.keep_error = db_cli_set_instance_xerr;
    return p;
  }();
  return policy;
}

const vyr::cli::DeltaLogPolicy& ifx_delta_log_policy() {
  static const vyr::cli::DeltaLogPolicy policy = [] {
    vyr::cli::DeltaLogPolicy p{};
    p.column_name = [](const VYRWCHAR* column) { return vyr::core::wstr(column); };
    // Only the documents' logs are made here: an Informix layer keeps its shapes in the row.
    p.feature_cleanup = [](const QO_LAYER*) { return false; };
    // Goes with the no-op delete_orphan_shapes below: with shapes held in the row, deleting the
    // row leaves no separate shape behind.
    p.row_shapes = [](const QO_LAYER*) { return true; };
    p.add_ids_by_query = db_log_add_query_ids;
    p.log_data_table = log_rows_table;
    p.delete_orphan_shapes = [](DB_INSTANCE*, const QO_LAYER*, const DB_REGINFO*, const DB_LOGFILE_INFO*, int32_t) {
      return 0;
    };
    p.delete_orphan_docs = delete_orphan_docs;
    p.xmlcolumns_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"vyr_xml_columns"); };
    return p;
  }();
  return policy;
}

vyr::cli::DeltaNames ifx_delta_names(DB_INSTANCE* inst, const DB_REGINFO& r) {
  vyr::cli::DeltaNames n;
  n.business = registered_name(inst, r);
  n.adds = db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
  n.deletes = db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner);
  n.rowid = vyr::core::wstr(r.rowid_column);
  // Lookups use the same spelling as the statements here, so both lookup names are plain copies.
  n.lookup = n.business;
  n.adds_lookup = n.adds;
  return n;
}

int IfxRasterLog::by_states(const vyr::cli::DeltaNames& n, const Text& deleted_in, const Text& added_in) {
  // A table without rasters succeeds with made_ still false, which turns remove_orphans and drop
  // into no-ops.
  if (!(reg_.object_flags & DB_REG_RASTER)) return 0;
  // Set before the collection runs, so a log left by a failed attempt is still deleted by drop.
  made_ = true;
  return vyr::cli::db_log_raster_ids_by_states(ifx_raster_id_log_policy(), inst_, &reg_, n.adds, n.deletes, deleted_in,
                                               added_in, &log_);
}

int IfxRasterLog::by_condition(const vyr::cli::DeltaNames& n, const Text& condition) {
  if (!(reg_.object_flags & DB_REG_RASTER)) return 0;
  // As in by_states, marked before the attempt so that a failure is cleaned up too.
  made_ = true;
  return vyr::cli::db_log_raster_ids_by_condition(ifx_raster_id_log_policy(), inst_, &reg_, n.adds.c_str(), condition,
                                                  &log_);
}

// The column's raster table (its catalogue row names its database and owner).
Text IfxRasterLog::raster_table(const QO_RASTERCOLUMN& c) {
  return db_make_raster_side_table_name_for_column(c, u"vyr_ras_");
}

int IfxRasterLog::remove_orphans(const vyr::cli::DeltaNames& n) {
  // Nothing was collected, so there is nothing to check and the catalogue is not read.
  if (!made_) return 0;
  QO_RASTERCOLUMN column{};
  const Text table = vyr::core::wstr(reg_.owner) + u"." + vyr::core::wstr(reg_.table_name);
  int rc = DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, inst_->current_user, &column);
  column.coordref = nullptr;
  if (rc == 0) {
    DB_LOGFILE_INFO joined{};
    // The qualified form goes into a separate record; drop still deletes by the name in log_.
    rc = vyr::cli::db_delta_qualified_log(ifx_delta_log_policy(), inst_, log_, &joined);
    if (rc == 0)
      rc = vyr::cli::db_delete_orphan_rasters_by_log(ifx_raster_id_log_policy(), inst_, column, joined,
                                                     raster_table(column),
                                                     n.business, n.adds, 0);
  }
  // The log file is not dropped here on failure; the destructor does that later and keeps the
  // error being reported.
  if (rc != 0) return rc;
  drop();
  return 0;
}

void IfxRasterLog::drop() {
  if (!made_) return;
  // Cleared first, so the destructor's call after a successful remove_orphans does nothing.
  made_ = false;
  // The name is still empty when a collection failed before naming its log file.
  if (!log_.name[0]) return;
  // Restores the extended error after the delete, whose own result is ignored.
  vyr::cli::KeptError keep(inst_);
  DB_log_delete(inst_, log_.name);
}

}  // namespace vyr::informix
