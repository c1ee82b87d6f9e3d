// Whether a multiversioned table's adds or deletes table holds a row: each counted under
// the registration's database and owner, a missing one counting as empty.
#include <string>

#include "catalog/db2_names.h"
#include "shared_state/db2_sequences.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/delta_rows_present.h"

namespace vyr::db2 {

namespace {

const vyr::cli::DeltaRowsPolicy kDeltaRowsPresent{
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, std::u16string* adds, std::u16string* deletes) {
      *adds = db_make_adds_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
      *deletes = db_make_deletes_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
      return 0;
    },
    [](DB_INSTANCE* inst, const std::u16string& table, int64_t* rows) {
      return db_table_get_row_count(inst, table, rows);
    }};

}  // namespace

}  // namespace vyr::db2

extern "C" int DB_registered_table_has_delta_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t* has_rows) {
  return vyr::cli::db_registered_table_has_delta_rows(vyr::db2::kDeltaRowsPresent, inst, reg, has_rows);
}
