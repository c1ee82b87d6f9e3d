// A raster column's move from block tables to ST_Raster storage. The ST_Raster values
// go into a conversion column first; the registration carries the migration mark until
// the move is complete, and the raster-column record tells a resumed call what is left:
// still of block-table kind, the conversion column is taken back and the move made
// again; of ST_Raster kind (the conversion column holds the only copy), the renames and
// drops are finished. While the record names the conversion column its description
// holds the raster column's own name.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

// Registration flag: the table's storage is being converted.
constexpr int32_t kRegMigrating = 0x200000;

// Sets the mark (on 0) or clears it (on 1) on the registration of [owner.]table.
int db_table_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t clear);
// *pending 1 when the table carries the mark and its exclusive lock can be taken (the
// lock is released at once: the result is the release's); else 0 and *pending 0.
int db_rastercolumn_migration_pending(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* pending);
// "ALTER TABLE <table> ALTER COLUMN <column> VARBINARY(MAX)", committed.
int db_table_convert_image_to_varbinary(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
// The conversion column of the installed ST_Raster type ([schema].ST_Raster), committed.
int db_table_add_straster_conversion_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* type);
// Every raster's band rows as one ST_Raster value in the rows of `table` holding the
// raster; commits every 1,001 updates and at the end. A raster without band rows keeps
// a NULL value.
int db_rastercolumn_copy_to_st_raster(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table,
                                      const VYRWCHAR* conversion);
// The whole move of one table's column under its exclusive lock.
int db_rastercolumn_migrate_to_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);
// Completes a move whose record names ST_Raster storage already.
int db_rastercolumn_migrate_finish(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);
// Takes back a move cut short while the record still names block-table storage.
int db_rastercolumn_migrate_reset(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);

}  // namespace vyr::sqlserver
