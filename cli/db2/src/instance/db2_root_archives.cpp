// The shared-state manager's archive list through DB2's own names and catalogue row, so
// that a server finds a table's archive by either of its tables.
#include "instance/db2_root_store.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/archive_names.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int Db2RootStore::table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                                   VYRWCHAR* table) {
  return DB_table_parse_name(inst, name, database, owner, table);
}

int Db2RootStore::table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  VYRWCHAR* out) {
  return vyr::cli::db_archive_table_make_name(database, owner, table, out);
}

int Db2RootStore::archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                                   DB_ARCHIVE_INFO* out) {
  return DB_archive_get_info(inst, archiving_id, history_id, out);
}

}  // namespace vyr::db2
