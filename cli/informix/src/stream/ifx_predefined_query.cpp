// The fixed summary queries the server offers over a registered table on Informix
// (vyr/cli/versioning/predefined_query.h): per row id, the adds rows (type 1) and the
// deletes (type 2) of a range of states of one lineage, and the history rows of an
// archived table that overlap a time window (type 3), in the spaced form.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/predefined_query.h"
#include "vyr/errors.h"

namespace {

vyr::cli::PredefinedQueryPolicy ifx_predefined_query() {
  vyr::cli::PredefinedQueryPolicy p = vyr::cli::db_spaced_predefined_query_policy();
  p.int64_results = [](DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; };
  p.adds_table = [](DB_INSTANCE* inst, int64_t id, const VYRWCHAR*, const VYRWCHAR* owner) {
    return vyr::informix::db_make_delta_table_name(inst, u'a', id, nullptr, owner);
  };
  p.deletes_table = [](DB_INSTANCE* inst, int64_t id, const VYRWCHAR*, const VYRWCHAR* owner) {
    return vyr::informix::db_make_delta_table_name(inst, u'd', id, nullptr, owner);
  };
  return p;
}

const vyr::cli::PredefinedQueryPolicy kPredefinedQuery = ifx_predefined_query();

}  // namespace

extern "C" int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text) {
  return vyr::cli::db_registered_table_make_predefined_query(kPredefinedQuery, stream, registration, archive, kind,
                                                            text);
}
