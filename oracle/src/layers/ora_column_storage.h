// A spatial column of any table as the DBMS describes it, for the spatial-index work of
// tables and layers and the column exports.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// 3 ST_Geometry (type ST_GEOMETRY of VYR), 4 SDO_GEOMETRY (of MDSYS), as the DBMS
// describes the column. -114 for any other column (an object of another type with
// "Invalid Geometry Storage type" in the extended error), -37 for no table, -51.
int db_geometry_storage_kind(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                             const std::u16string& column, int32_t* kind);
// Shape types (1 points, 2 lines, 8 areas), srid (-999 unknown, -998 without value or
// metadata) and dimension flags (0x10000 z, 0x80000 measures) of an SDO_GEOMETRY column:
// its first value with a gtype, else its metadata. -37 and -51 for a failed read.
int S_sdo_sample_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                        const std::u16string& column, int32_t* shape_types, int32_t* srid, int32_t* dims);
// The rows of the column that hold a shape: an SDO_GEOMETRY value with a gtype (kind 4),
// an ST_Geometry value of a kind with points (kind 3). -114 for another kind; -37 for no
// table; -51 with the DBMS's error kept.
int S_count_non_empty_shapes(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                             const std::u16string& column, int32_t kind, int64_t* count);

// Entity type, srid and dimension flags (0x10000 z, 0x80000 measures) of the first
// ST_Geometry value with points of the table's column, read from its attributes: 0;
// 1403 when there is none (srid untouched); -322 (nothing sent) for a part that is no
// identifier; -37 for no table; -51 with the DBMS's error kept.
int db_stgeom_sample_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                            const std::u16string& column, int32_t* entity_type, int32_t* srid, int32_t* dims);
// The shape types (1 points, 2 lines, 8 areas) of an ST_Geometry entity type; 0 for none.
int32_t db_stgeom_entity_shape_types(int32_t entity_type);
// The same over the rows of a query's text, `column` one of its described columns.
int db_stgeom_sample_query_shape(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& column,
                                     int32_t* shape_types, int32_t* srid, int32_t* dims);
// The coordinate reference of an ST_Geometry srid: its spatial reference's origins,
// units and definition (the system attached when the definition parses); the default
// reference for -999. -51 when the type has no reference of that srid.
int db_stgeom_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);

}  // namespace vyr::ora
