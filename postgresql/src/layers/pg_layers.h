// Layers of the PostgreSQL back-end: the layer rows, the shape metadata of spatial
// columns, and the layer-level DDL around a spatial column. Functions shared between
// the files of this folder and with other subsystems.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

struct QO_LAYER;
struct DB_REGINFO;
struct DB_TABLE_METADATA;
struct DB_COLUMN_METADATA;
struct KxCoordRef;

namespace vyr::pg {

// Spatial column kinds.
#define PG_KIND_ST_GEOMETRY 7
#define PG_KIND_POSTGIS 8

// Shape type codes (0x100 marks the multipart forms).
#define PG_SHAPE_POINT 1
#define PG_SHAPE_LINE 2
#define PG_SHAPE_POLYGON 8
#define PG_SHAPE_MULTIPOINT 257
#define PG_SHAPE_MULTILINE 258
#define PG_SHAPE_MULTIPOLYGON 264

// Layer eflags bits read here.
#define PG_LAYER_NIL 0x1
#define PG_LAYER_POINT 0x2
#define PG_LAYER_LINE 0x4
#define PG_LAYER_SIMPLE_LINE 0x8
#define PG_LAYER_AREA 0x10
#define PG_LAYER_MULTIPART 0x40000
#define PG_LAYER_HAS_Z 0x10000
#define PG_LAYER_HAS_M 0x80000
#define PG_LAYER_NO_INDEX_BUILD 0x100000   // load-only I/O mode: no spatial index
#define PG_LAYER_GEOMATTR 0x400000
#define PG_LAYER_BINARY_KIND 0x2000000
#define PG_LAYER_EXISTING_TABLE 0x20000000
#define PG_LAYER_NO_SPATIAL_INDEX 0x40000000
// layer_mask bit: the table carries the KWX_GEOMATTR_DATA column.
#define PG_LAYER_MASK_GEOMATTR 0x1000000

// Empty extent values.
#define PG_EMPTY_MIN 9.999e35
#define PG_EMPTY_MAX (-9.999e35)

// The identifier checked with the engine's rule, folded to lower case and quoted.
int db_layer_ident(DB_INSTANCE* inst, const VYRWCHAR* part, std::string* out);
// "owner"."table" of the two parts, checked and quoted.
int db_layer_qualified(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, std::string* out);
// PostGIS 2 or later (major at least 2, minor and patch not negative).
bool db_postgis_2_or_later(DB_INSTANCE* inst);

// Catalogue geometry type code of a layer from its shape kinds: 0 mixed or none,
// 1/7 point, 3/9 line, 5/11 area (the second with multipart).
int32_t db_layer_geometry_type_code(int32_t eflags);
// The one shape kind a layer allows without multipart: 1 point, 3 line, 5 area; 0 otherwise
// (also with the nil bit).
int32_t db_layer_single_geometry_type(int32_t eflags);

// Shape type code of a geometry type name (st_point, multilinestring, PostGIS's measured
// forms such as pointm, ...); 0 when unknown.
int32_t db_geometry_type_name_to_mask(const char* name);
// Layer shape flags of a shape type code.
int32_t db_shape_type_to_flags(int32_t shape_type);

// Geometry type and srid of a spatial column: its first non-null shape, else the
// catalogue of its kind. srid -998 and type 0 when neither says anything.
int db_column_get_geometry_type_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                     const VYRWCHAR* column, int32_t kind, int32_t* shape_type,
                                     int32_t* srid);
int db_geometry_columns_get_type_srid(DB_INSTANCE* inst, int32_t kind, const VYRWCHAR* owner,
                                      const VYRWCHAR* table, const VYRWCHAR* column, int32_t* shape_type,
                                      int32_t* srid);
int db_column_get_shape_flags(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t kind,
                              int32_t* flags);
// Dimensions of a spatial column from its catalogue, checked in the data where the
// catalogue is not definite.
int db_geometry_get_dimensions(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t kind,
                               int32_t* xy, int32_t* z, int32_t* m);
int db_geometry_get_data_dimensions(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t kind, int32_t* xy, int32_t* z, int32_t* m);
int db_geometry_get_zm_flags(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t kind,
                             int32_t* flags);

// Adds the layer's spatial column to a user table (the caller's table name).
int db_layer_add_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table);
// Spatial kind of a table's column: 7 ST_Geometry, 8 PostGIS geometry, 0 any other
// type; -38 when the column is missing.
int db_table_spatial_column_kind(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* kind);
// The spatial index of a column: created (an existing single-column index of the column
// is renamed instead; -63 when the index then exists), found (-64 none, -558 several),
// dropped. index holds DB_SPATIAL_INDEX_NAME_LEN wide characters.
int db_spatial_index_create(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* index,
                            int32_t kind);
// Without a name the catalogue's name for the column's index.
int db_spatial_index_create_default(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* index);
int db_spatial_index_find(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, VYRWCHAR* index);
int db_spatial_index_drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
// The unique index on a registration's row-id column; -63 when it exists by its name.
int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* registration);
int db_layer_revoke_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee,
                               int32_t held);

// The table's columns as metadata records (malloc'ed array; the geometry-attribute
// column left out); -37 for no table or no usable column.
int db_table_describe_metadata_columns(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count,
                                       DB_COLUMN_METADATA** out);
// Default texts (pg_get_expr of the stored default) and serial flags of the columns.
int db_table_get_column_defaults(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 DB_COLUMN_METADATA* columns, int32_t count);
// Primary-key constraint name and columns into the record (the column array malloc'ed).
int db_table_get_primary_key(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             DB_TABLE_METADATA* metadata);
// Frees what DB_table_get_dbms_metadata allocated in the record.
// Coordinate reference of a column from its shapes or catalogue; the record is left as
// it was when neither gives an srid.
// Learns the spatial column of a query from its first shape: its srid, coordinate
// reference (-998 as id while none was found), z and m flags and storage kind. A query
// without rows or shapes answers 0 with srid 0.
int db_query_probe_shape(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t n, const DB_COLUMN_DEF* defs,
                         const int64_t* oids, const int32_t* sizes, int32_t* srid, int32_t* coordref_id,
                         int32_t* shape_flags, int32_t* storage_kind, KxCoordRef* ref);
int db_table_get_coordref_from_data(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t kind, KxCoordRef* ref);

// 0x8000000 PostGIS, 0x4000000 ST_Geometry or -196 into *kind.
int db_layer_get_storage_kind(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, int32_t* kind);

}  // namespace vyr::pg
