// What an SDO_GEOMETRY layer needs besides its values: the column's metadata for a new
// column, the default extent of a coordinate reference, the Oracle Spatial index and its
// dimension count, and the coordinate-system look-ups in MDSYS.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "connection/ora_instance.h"
#include "layers/ora_sdo_dimensions.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

struct DB_VYA;
struct SdoGEOMETRY;

// Bytes of a coordinate-system text read from MDSYS.CS_SRS.
constexpr size_t kCsSrsTextBytes = 4092;

// The metadata of a new column: dimensions X and Y (the earth's for a geographic srid,
// else the xy envelope's), DEFAULT_3D with the layer flag 0x10000 and M with 0x80000
// from the z/m envelope (zmin, zmax, mmin, mmax); tolerance 0.001 with an srid, else
// 5e-7; srid -1 for -999. 0, or the geographic test's failure.
int db_sdo_metadata_for_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t layer_flags, const double xy[4], const double zm[4],
                               int32_t srid, OraSdoMetadata* out);
// The metadata of a search window's column into `out`: as for a new column, with srid 0
// for -999; a geographic system (kind 2) the earth's bounds with tolerance 0.001; an xy
// envelope with a minimum above its maximum 0 .. 2147483647 on both axes, a height or
// measure range whose low end exceeds its high end 0 .. 0. The stream keeping it, its
// srid and index dimension count for the writer is the caller's.
int db_sdo_metadata_for_window(int32_t srid, int32_t cs_kind, int32_t layer_flags, const double xy[4],
                               const double zm[4], OraSdoMetadata* out);
// The extent a coordinate reference can hold: xy from the false origin over 2147483647
// system units; heights and measures with their flags, else empty (9.999e35 .. -9.999e35).
int db_coordref_default_extent(const KxCoordRef* ref, int32_t layer_flags, double xy[4], double zm[4]);
// DROP INDEX (its outcome ignored), then CREATE INDEX .. INDEXTYPE IS MDSYS.SPATIAL_INDEX
// with the commit interval; ORA-01702 and ORA-29879 count as done. Another failure is
// logged, kept as the extended error, the transaction rolled back: -51.
int db_sdo_create_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  const VYRWCHAR* column, const VYRWCHAR* index, int32_t srid,
                                  const OraSdoMetadata* metadata);
// The dimension count of the column's spatial index, through the connection's cached
// statement: 0; -64 (count -1) when the statement fails or finds other than one row;
// -51 when a bind or define fails; -56 for names longer than the binds hold.
int db_sdo_get_index_dims(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t* count);
// The coordinate-system text of an Oracle srid (UTF-8, kCsSrsTextBytes with its
// terminator): 0; -255 when there is none; -51 for a failed bind; else the statement's
// code.
int db_sqltype_select_cs_srs_text(DB_INSTANCE* inst, int32_t srid, char* text);
// The srid whose text is this one: 0; -142 when none (srid stays -999); -51.
int db_sdo_srid_from_wkt(DB_INSTANCE* inst, const VYRWCHAR* text, int32_t* srid);
// 0 when MDSYS.SDO_COORD_REF_SYSTEM has the srid, -255 when not, -51.
int db_sdo_srid_exists(DB_INSTANCE* inst, int32_t srid);

// The one SDO_GEOMETRY value a query answers: 0 with *found; 0 without it for no row,
// a NULL or an empty value; -51 with the DBMS's error kept for a failure; a reader's code.
int db_sdo_read_one_value(DB_INSTANCE* inst, const std::u16string& sql, SdoGEOMETRY* record, bool* found);
// The extent of the layer's values (SDO_AGGR_MBR; on releases before 10.1 the xy extent
// of SDO_TUNE.extent_of, zmin and zmax 0), restricted by the caller's where clause when
// given: 0 (ORA-13050, no values, leaves the outputs as they were); -51; a reader's code
// (-27 on the old path gives 0 without extent); -66 for a where clause that could end
// the statement.
int db_sdo_layer_extent(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* where, double xy[4], double* zmin,
                        double* zmax);
// The extent of every SDO_GEOMETRY value a query answers (its one column), the values
// fetched one row at a time and their vertices widening xy and, for values with heights,
// the z range; the caller starts them empty. `data_id`, when given, binds :lf_data_id;
// `bind`, when given, binds `bind_count` more values of the caller's (its code returned).
// 0 (NULLs and empty values pass over); -51 with the DBMS's error kept; a reader's code.
int db_sdo_rows_extent(DB_INSTANCE* inst, const std::u16string& sql, const int32_t* data_id, double xy[4],
                       double* zmin, double* zmax, int32_t bind_count = 0,
                       const std::function<int32_t(DB_VYA*)>& bind = nullptr);
// The extent of a column's values (those with a gtype): xy and the z/m ranges (zmin,
// zmax, mmin, mmax) as the rectangle carries them; 0 with the outputs untouched for a
// column without values; -51.
int db_sdo_table_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                        double xy[4], double zm[4]);
// The layer's extent and coordinate reference of an automatically registered table
// from its column's metadata: origins at the lower bounds, units that keep the
// tolerances in system units (from the data's extent when the bounds do not allow it),
// rounded down to tens. 0, -66 when no units can be found, or the extent's failure.
int db_sdo_coordref_from_metadata(DB_INSTANCE* inst, const OraSdoMetadata* metadata, QO_LAYER* layer);

// The column's facts for a stream (the instance's sdo_column_facts hook): its metadata
// row's srid, x and y tolerances and height bounds (none without a row) and, when asked,
// its index dimensions (-1 when the dictionary shows no index). The readers' failures.
struct OraSdoColumnFacts;
int32_t db_sdo_column_facts(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                            bool index_dims, OraSdoColumnFacts* out);

}  // namespace vyr::ora
