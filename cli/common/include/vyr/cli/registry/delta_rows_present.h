// Whether a multiversioned table's adds or deletes table holds a row, as the CLI builds
// tell it: a delta table that is missing holds none.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct DeltaRowsPolicy {
  // The registration's adds and deletes tables as a count names them.
  int (*tables)(DB_INSTANCE* inst, const DB_REGINFO& reg, std::u16string* adds, std::u16string* deletes);
  // The table's rows: 0, QO_TABLE_NOEXIST for a missing table, else the failure's code.
  int (*count)(DB_INSTANCE* inst, const std::u16string& table, int64_t* rows);
};

// The export's body: *has_rows 1 when either delta table holds a row; a registration that
// is not multiversioned answers 0 without a statement.
int db_registered_table_has_delta_rows(const DeltaRowsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                       int32_t* has_rows);

}  // namespace vyr::cli
