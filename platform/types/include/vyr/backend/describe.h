// Client column definitions of a table's columns.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

extern "C" {

// Definitions of the named columns in the order asked; with layers, per column the
// stream's current layer for a spatial column and null otherwise. The instance may be
// null when a stream is given. The caller frees both arrays (free). -38 for a name that
// is not a column of the table.
VYR_EXPORT int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                        const DB_REGINFO* registration, int16_t count,
                                        const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                                        QO_LAYER*** layers);

}  // extern "C"
