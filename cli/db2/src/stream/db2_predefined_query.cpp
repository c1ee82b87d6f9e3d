// The fixed summary queries the server offers over a registered table on DB2
// (vyr/cli/versioning/predefined_query.h): per row id, the adds rows (type 1) and the
// deletes (type 2) of a range of states of one lineage, and the history rows of an
// archived table that overlap a time window (type 3), in DB2's spaced form.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/predefined_query.h"
#include "vyr/errors.h"

namespace {

vyr::cli::PredefinedQueryPolicy db2_predefined_query() {
  vyr::cli::PredefinedQueryPolicy p = vyr::cli::db_spaced_predefined_query_policy();
  p.int64_results = [](DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; };
  p.adds_table = [](DB_INSTANCE* inst, int64_t id, const VYRWCHAR*, const VYRWCHAR* owner) {
    return vyr::db2::db_make_adds_table_name(inst, id, u"", owner);
  };
  p.deletes_table = [](DB_INSTANCE* inst, int64_t id, const VYRWCHAR*, const VYRWCHAR* owner) {
    return vyr::db2::db_make_deletes_table_name(inst, id, u"", owner);
  };
  return p;
}

const vyr::cli::PredefinedQueryPolicy kPredefinedQuery = db2_predefined_query();

}  // namespace

extern "C" int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text) {
  return vyr::cli::db_registered_table_make_predefined_query(kPredefinedQuery, stream, registration, archive, kind,
                                                            text);
}
