// Whether a multiversioned table's adds or deletes table holds a row, each counted under
// its registration's own database and owner.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_sm_figures.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/delta_rows_present.h"

namespace vyr::informix {

namespace {

const vyr::cli::DeltaRowsPolicy kDeltaRows{
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, std::u16string* adds, std::u16string* deletes) {
      *adds = db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
      *deletes = db_make_delta_table_name(inst, u'd', reg.registration_id, reg.database_name, reg.owner);
      return 0;
    },
    [](DB_INSTANCE* inst, const std::u16string& table, int64_t* rows) {
      return db_table_get_row_count(inst, table, rows);
    }};

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_registered_table_has_delta_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t* has_rows) {
  return vyr::cli::db_registered_table_has_delta_rows(vyr::informix::kDeltaRows, inst, reg, has_rows);
}
