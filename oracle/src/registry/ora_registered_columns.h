// The column-registry rows of a registered table, as the DBMS describes it.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

namespace vyr::ora {

// One row a described column, with its storage, nullability and row-id flags and the
// layer of a shape column; `columns` (count of them) are the caller's definitions, which
// keep their client types. The describe's or a layer lookup's failure.
int db_registered_column_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                              std::vector<DB_COLUMN_REGINFO>* out);

}  // namespace vyr::ora
