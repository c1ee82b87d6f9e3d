// What a spatial column of any table holds, for the column exports and the
// spatial-index exports of tables.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "layers/ora_column_storage.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// A coordinate reference of an Oracle srid: the projection library's system of that
// code (or Oracle's own text of it) with its default offsets and units; the default
// reference for -999 and for a system without a factory code. -142 when the srid has
// no system at all.
int db_sdo_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The srid of an ST_Geometry column's first value with points: 0 with the srid (-999
// when there is none); -37 for no table; -51 with the DBMS's error kept.
int S_stgeom_sample_srid(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                         const std::u16string& column, int32_t* srid);
// Shape types, srid and dimension flags of the first ST_Geometry value with points of
// `value` ("x.SHAPE") over `from` ("GIS.ROADS x"), read from its attributes: 0; 1403
// when there is none (srid untouched); -37 for no table; -51 with the DBMS's error kept.
int S_stgeom_sample_shape_type(DB_INSTANCE* inst, const std::u16string& from, const std::u16string& value,
                               int32_t* shape_types, int32_t* srid, int32_t* dims);
// The coordinate reference of an ST_Geometry srid: its spatial reference's origins,
// units and definition (the system attached when the definition parses); the default
// reference for -999. -51 when the type has no reference of that srid.
int db_stgeom_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The coordinate reference of a table's spatial column, from its metadata's srid or its
// first value's (names upper-cased). Set at the open for the catalog's export.
int db_table_coordref(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                      KxCoordRef* ref);

}  // namespace vyr::ora
