// Shapes between PostGIS or ST_Geometry values and the client's compressed features:
// reading fetched values, writing shape parameters of inserts and updates, and the
// search shape of a stream's spatial prefilter.
#pragma once

#include <cstdint>
#include <string>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"

struct COMPRESSED_FEATURE;
struct KxCoordRef;

namespace vyr::pg {

// OGC type word a shape of `shape_type` (KX_SHAPE_*) is written with; a nil shape takes
// the layer's shape-type flags. -1 (0xFFFFFFFF) lets the writer decide.
uint32_t db_wkb_type_word(int32_t shape_type, bool has_z, bool has_m, int32_t layer_flags);

// A fetched PostGIS value checked and freed of its SRID in place: *offset is where the
// value handed to the shape reader starts, *srid the SRID (-1 none), *zm_flags the
// layer flags (Z 0x10000, M 0x80000) its type word carries. -2040 for a byte-order byte
// other than 0, 1, "0" or "1"; -27 for a value too short for its header.
int db_ewkb_strip_srid(uint8_t* data, int32_t length, int32_t* offset, int32_t* srid, int32_t* zm_flags);

// The 12-byte header of an ST_Geometry value: points, entity type, SRID, 4 bytes each.
int db_st_geometry_header_write(int32_t points, int16_t entity, int32_t srid, uint8_t out[12]);
int db_st_geometry_header_read(const uint8_t in[12], int32_t* points, int16_t* entity, int32_t* srid);

// The fetched PostGIS value of the current row (EWKB, changed in place) into `feature`
// in the layer's system units; *srid gets the value's SRID (-1 none).
int S_copy_feature(DB_STREAM* stream, PgBytes& value, int32_t length, COMPRESSED_FEATURE* feature, int32_t* srid);

// Builds `feature` (compressed, the layer's flags) from OGC WKB; `cad` (may be null) is
// the row's KWX_GEOMATTR_DATA value.
int db_comp_feature_from_wkb(const uint8_t* wkb, int32_t length, const QO_LAYER* layer, COMPRESSED_FEATURE* feature,
                             const PgBytes* cad);
// Writes `feature` as OGC WKB into *buffer, allocated or grown to the size needed.
int db_feature_to_wkb(const COMPRESSED_FEATURE* feature, int32_t layer_flags, KxCoordRef* ref, uint8_t** buffer,
                      int32_t* allocated, int32_t* size);

// Binds the shape value (and the CAD data under `geomattr_param` when above 0) of an
// insert or update at *param, which is advanced past what was bound.
int db_set_feature_columns(DB_STREAM* stream, DBCursor* cur, int* param, int null, COMPRESSED_FEATURE* feature,
                           int geomattr_param);

// The search envelope (system units of the layer) as the quoted WKT of a point, a
// two-point line or a rectangle, 8 decimals.
int S_get_search_envelope_wkt(const QO_LAYER* layer, const int64_t envelope[4], std::u16string* out);
// The search shape of the plane envelope built only to test it.
int S_verify_search_envelope(const QO_LAYER* layer, const int64_t envelope[4], const double plane[4]);
// Binds the search shape of the stream's envelope as the OGC WKB parameter *param.
int S_query_set_spatial_select(DB_STREAM* stream, DBCursor* cur, int* param, const int64_t envelope[4]);

}  // namespace vyr::pg
