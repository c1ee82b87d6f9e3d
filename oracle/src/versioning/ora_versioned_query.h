// The instance's generator of a query's versioned tables (DB_INSTANCE::versioned_table_sql):
// one table's derived table at the state select, its lineage always bound so that one
// statement serves every state the stream follows.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

int32_t db_query_versioned_table(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const QO_LAYER* layer,
                                 const VYRWCHAR* table, int32_t index, OraGridJoin* grid, std::u16string* text,
                                 int32_t* binds_lineage, bool whole_objects = false);

}  // namespace vyr::ora
