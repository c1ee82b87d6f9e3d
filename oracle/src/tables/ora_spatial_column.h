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
// The coordinate reference of a table's spatial column, from its metadata's srid or its
// first value's (names upper-cased). Set at the open for the catalog's export.
int db_table_coordref(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                      KxCoordRef* ref);

}  // namespace vyr::ora
