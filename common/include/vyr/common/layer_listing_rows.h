// The rows of a layer listing, read whole at its start: each record with coordinate
// references of its own, which the listing frees with its records.
#pragma once

#include <functional>
#include <vector>

#include "vyr/common/cursor.h"
#include "vyr/layer_record.h"

struct DB_INSTANCE;

namespace vyr::common {

// Reads the executed listing's rows until a failure or the end (QO_NO_MORE_ROWS, the
// usual answer): `read_row` makes one record of the cursor's current row. A row whose
// spatial column is not one (QO_INVALID_SPATIAL_COLUMN_NAME) is logged and passed over
// when `skip_bad_spatial_column`. A failed row's references are freed, never kept.
int db_layer_listing_read_rows(DB_INSTANCE* inst, Cursor& cursor, const std::function<int(QO_LAYER*)>& read_row,
                               bool skip_bad_spatial_column, std::vector<QO_LAYER>* records);
// Frees the records' coordinate references and empties the list.
void db_layer_listing_free_rows(std::vector<QO_LAYER>* records);

}  // namespace vyr::common
