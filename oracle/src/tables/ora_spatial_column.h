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

// How many dimensions the spatial index under a query's SDO_GEOMETRY column (its name
// quoted) has: the query run under a three-dimensional window of the whole earth gives
// 3 when the index takes it (rows or none), 2 for ORA-29902; another failure is -51
// with the Oracle error in the instance. Without a failure a srid of 1 or more then sets a
// `cs_kind` still 0: 2 geographic, else 4.
int S_sdo_query_index_dims(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& column, int32_t srid,
                           int32_t* cs_kind, int32_t* index_dims);

}  // namespace vyr::ora
