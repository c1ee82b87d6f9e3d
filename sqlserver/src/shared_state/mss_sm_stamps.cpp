// Change stamps on SQL Server: its names, timestamps and read connection handed to the
// shared stamp reads and writes.
#include "shared_state/mss_sm_store.h"

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "vyr/cli/shared_state/stamps.h"

namespace vyr::sqlserver {

namespace {

constexpr const char16_t* kStampTables[SM_STAMP_COUNT] = {u"VYR_layers", u"VYR_table_registry", u"VYR_xml_columns",
                                                          u"VYR_raster_columns", u"VYR_archives"};

// Reads run on the primary connection in isolation model 1, on the autonomous one
// otherwise, so that they never wait for the caller's own transaction.
const vyr::cli::StampPolicy kStamps{
    kStampTables, db_make_systab_name, db_time_from_timestamp, db_timestamp_from_time, db_compare_names,
    [](const DB_INSTANCE* inst) { return inst->isolation_model == 1 ? kCursorPrimary : kCursorAutonomous; },
};

}  // namespace

int SqlServerSharedStateStore::tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  return vyr::cli::db_tables_get_last_modified(kStamps, inst, stamps);
}

int SqlServerSharedStateStore::table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  return vyr::cli::db_table_touch(kStamps, inst, which, when);
}

int SqlServerSharedStateStore::lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                                              int64_t* tree_stamp) {
  *stamp = 1;
  *tree_stamp = 0;
  if (!inst->installed) return 0;
  return vyr::cli::db_lineage_time_last_modified_get(kStamps, inst, lineage, stamp, tree_stamp);
}

int SqlServerSharedStateStore::lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  return vyr::cli::db_lineage_time_last_modified_set(kStamps, inst, lineage, when);
}

}  // namespace vyr::sqlserver
