// What a spatial column of any table holds, for the column exports and the
// spatial-index exports of tables.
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

// A coordinate reference of an Oracle srid: the projection library's system of that
// code (or Oracle's own text of it) with its default offsets and units; the default
// reference for -999 and for a system without a factory code. -142 when the srid has
// no system at all.
int db_sdo_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The srid of an ST_Geometry column's first value with points: 0 with the srid (-999
// when there is none); -37 for no table; -51 with the DBMS's error kept.
int S_stgeom_sample_srid(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                         const std::u16string& column, int32_t* srid);
// The coordinate reference of an ST_Geometry srid: its spatial reference's origins,
// units and definition (the system attached when the definition parses); the default
// reference for -999. -51 when the type has no reference of that srid.
int db_stgeom_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The coordinate reference of a table's spatial column, from its metadata's srid or its
// first value's (names upper-cased). Set at the open for the catalog's export.
int db_table_coordref(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                      KxCoordRef* ref);

}  // namespace vyr::ora
