// A binary layer's grid index emptied, for a rebuild and for load-only mode.
#pragma once

#include <string>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// S<n> emptied: TRUNCATE, or DELETE inside a user transaction (which TRUNCATE, being
// DDL, would commit). -20 when the table is gone; -51 otherwise.
int db_delete_all_spix_recs(DB_INSTANCE* inst, const QO_LAYER& layer);
// The same for the layer's index table named `table` (an ST_Geometry layer's is the type's).
int db_delete_all_index_recs(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& table);

}  // namespace vyr::ora
