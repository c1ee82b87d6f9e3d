// The steps of a raster column's storage move (DB_rastercolumn_migrate_storage), each on
// one table's column record under that table's conversion lock. A failure gives the lock
// back and leaves the mark for the next call, which finishes or cleans up.
#pragma once

#include <string>

#include "connection/ora_instance.h"
#include "vyr/raster_column_record.h"

namespace vyr::ora {

// DB_rastercolumn_migrate_storage, reached through the instance's hook: 0 or a product
// code (-96 another owner's table, -87 an unknown keyword, -83 GeoRaster storage or
// another target); the lock, registry and DDL failures pass through, the lock given
// back and the mark left for the next call.
int db_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* keyword);

// LONG RAW blocks to BLOB blocks: the row says BLOB blocks before the block and auxiliary
// columns are converted.
int S_raster_blocks_to_blob(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword);
// A stopped move to BLOB blocks completed.
int S_raster_finish_blob(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword);
// BLOB blocks to ST_Raster values: the conversion column added and filled, the row
// swapped to it, the old column dropped, the names put back, the band and raster tables
// dropped. Block columns still LONG RAW (a move to BLOB blocks cut short) are converted
// first, into the keyword's storage.
int S_raster_blob_to_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword);
// LONG RAW blocks to ST_Raster values, through BLOB blocks.
int S_raster_blocks_to_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword);
// A move to ST_Raster stopped before the swap taken back: the conversion column and its
// registry row go.
int S_raster_conversion_cleanup(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);
// A move to ST_Raster stopped after the swap completed.
int S_raster_finish_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);
// Every raster the table's rows name, built from its band rows into the rows' `new_column`
// by one PL/SQL block that does not commit; its answer by the stored-procedure convention.
int S_copy_raster_blobs_to_st_raster(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const std::u16string& table,
                                     const VYRWCHAR* new_column);

}  // namespace vyr::ora
