// SQL Server's own spatial indexes on geometry and geography columns: their listing,
// description, creation texts, rebuild and removal, with the layer row kept in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "schema/mss_dependents.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

// Every spatial index of the table (a name as the caller gave it, qualified or not).
int S_get_spatial_indexes(DB_INSTANCE* inst, const std::u16string& table, std::vector<SPATIAL_INDEX_ROW>* rows);
// The one spatial index on the column: -64 without one, -558 with two.
int S_describe_spatial_index(DB_INSTANCE* inst, const std::u16string& table, const VYRWCHAR* column,
                             SPATIAL_INDEX_INFO* info);

// The CREATE SPATIAL INDEX text: spatial kind 1 geography, 2 geometry; automatic grids
// above server level 5 (above 6 on SQL Azure). `box` is read for geometry only;
// `table_form` writes ", CELLS_PER_OBJECT" in the automatic geometry text as index
// creation from an extent does. Names arrive ready for the statement.
std::u16string S_spatial_index_sql(int32_t kind, int32_t level, bool azure, bool table_form,
                                   const std::u16string& index, const std::u16string& table,
                                   const std::u16string& column, const double box[4]);
// "<first six characters of the column, upper case>_<object id>_<column id>_SIDX";
// -38 when the column is not there.
int S_make_spatial_index_name(DB_INSTANCE* inst, const std::u16string& owner_table, const std::u16string& column,
                              std::u16string* name);
// The extent of a geometry (2) or geography (1) column; -66 for another kind. No shape
// leaves the empty envelope.
int S_table_get_spatial_extent(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                               int32_t kind, int32_t srid, double envelope[4]);

// The SQL Server type text of a metadata column; a shape column is geometry (spatial
// kind 2) or geography (kind 1; with z or m values only from server level 6, else -35),
// -196 for another kind.
int S_column_get_spatial_sql_type(DB_INSTANCE* inst, const DB_COLUMN_METADATA& column, std::u16string* out);

// The coordinate reference of an SRID: the projection library's system with its default
// origins and units, else the engine's spatial reference of that authority SRID, else
// the unknown reference.
int S_table_get_coordref(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);

}  // namespace vyr::sqlserver
