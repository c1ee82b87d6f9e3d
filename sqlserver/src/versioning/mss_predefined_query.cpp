// The fixed summary queries of a registered table's change tables
// (vyr/cli/versioning/predefined_query.h): SQL Server's table names, the instance's
// settings and current database.
#include <string>

#include "catalog/mss_object_names.h"
#include "connection/mss_stream.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend/version_sql.h"
#include "vyr/cli/versioning/predefined_query.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

const vyr::cli::PredefinedQueryPolicy kPredefinedQuery = {
    [](DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; },
    [](DB_INSTANCE* inst) { return std::u16string(inst->current_database); },
    [](DB_INSTANCE* inst) { return db_make_state_lineages_table_name(inst); },
    db_make_adds_table_name,
    db_make_deletes_table_name,
    [](const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table) {
      return db_make_table_name(database, owner, table);
    },
    [](DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
      return db_shared_state_store().registration_get_by_name(inst, table, out);
    },
};

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text) {
  return vyr::cli::db_registered_table_make_predefined_query(vyr::sqlserver::kPredefinedQuery, stream, registration,
                                                             archive, kind, text);
}
