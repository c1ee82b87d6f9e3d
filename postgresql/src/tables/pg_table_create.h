// Table creation from client column definitions and from DBMS metadata, spatial
// column registration, and column changes driven by metadata.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::pg {

// Registers a spatial column of an existing table (owner.table): PostGIS columns
// through AddGeometryColumn, ST_Geometry columns through the engine's registration
// function. A column that already exists counts as registered.
int db_table_add_spatial_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, const std::u16string& geometry_type, int32_t kind,
                                int32_t shape_flags, int32_t srid);
// The registration statement db_table_add_spatial_column runs (for tests of its text).
std::string db_spatial_column_sql(DB_INSTANCE* inst, const std::u16string& database, const std::u16string& schema,
                                  const std::u16string& owner, const std::u16string& table,
                                  const std::u16string& column, const std::u16string& geometry_type, int32_t kind,
                                  int32_t shape_flags, int32_t srid, bool with_dimension);
int db_st_geometry_columns_has_dimension(DB_INSTANCE* inst);
int db_st_geometry_columns_rules_exist(DB_INSTANCE* inst);
// The connection's current schema (cached in the instance), lower case.
int db_table_current_schema(DB_INSTANCE* inst, std::u16string* out);

}  // namespace vyr::pg
