// The shared-state manager's archive list through Informix's own names and catalogue row.
#include "instance/ifx_root_store.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/archive_names.h"

namespace vyr::informix {

int InformixRootStore::table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database,
                                        VYRWCHAR* owner, VYRWCHAR* table) {
  return DB_table_parse_name(inst, name, database, owner, table);
}

int InformixRootStore::table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                                       VYRWCHAR* out) {
  return vyr::cli::db_archive_table_make_name(database, owner, table, out);
}

int InformixRootStore::archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                                        DB_ARCHIVE_INFO* out) {
  return DB_archive_get_info(inst, archiving_id, history_id, out);
}

}  // namespace vyr::informix
