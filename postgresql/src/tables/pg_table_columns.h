// Single columns of user tables: adding and dropping them with the spatial-column
// registries kept in step, CHECK constraints, the storage kind of a spatial column,
// and the marking of described columns that hold layer shapes or rasters.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::pg {

// 7 ST_Geometry, 8 PostGIS geometry, 0 any other column. -37 when the column cannot
// be read.
int db_table_spatial_column_kind(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* kind);
// Described BLOB columns that a layer stores its shapes in become SHAPE.
int db_table_mark_layer_blob_columns(DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* columns,
                                     const VYRWCHAR* table);
// The table's raster column becomes RASTER. -226 when the table has none.
int db_table_mark_raster_columns(DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* columns, const VYRWCHAR* table);
// Registrations of the table's PostGIS columns (one column, or all for an empty name)
// removed; *counter counts them.
int db_table_drop_postgis_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                  int32_t* counter);
// The same for the ST_Geometry column registry.
int db_table_delete_st_geometry_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        int32_t* counter);
// The table's CHECK constraints: names and clauses (malloc'ed arrays of malloc'ed
// strings, null entries for NULL values); free with db_free_check_constraints.
int db_table_get_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, VYRWCHAR*** names,
                                   VYRWCHAR*** clauses);
void db_free_check_constraints(int32_t count, VYRWCHAR** names, VYRWCHAR** clauses);
// Adds "CONSTRAINT a_<name> CHECK (clause)"; the clause must be one expression over the
// table's columns. Nothing happens without a clause.
int db_table_add_check_constraint(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* name,
                                  const VYRWCHAR* clause);
// Adds an ST_Raster column (the type must be installed: -1015 otherwise).
int db_table_add_raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);

}  // namespace vyr::pg
