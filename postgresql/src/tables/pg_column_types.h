// Client column types and PostgreSQL types, both ways: the type text of a new column
// from a client definition or from DBMS metadata, and the client definition of a
// catalogue column from its type OID and formatted type.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/pg_dbtune.h"
#include "connection/pg_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::pg {

// PostgreSQL type of a client column, with a leading blank (" INTEGER"). -56 for a size
// or scale the type cannot take, -53 for a type without a mapping, -196 for a geometry
// column (31) without a keyword whose GEOMETRY_STORAGE is ST_GEOMETRY or PG_GEOMETRY.
int S_get_native_type(DB_INSTANCE* inst, const DB_COLUMN_DEF* column, std::u16string* out,
                      const DB_DBTUNE_KEYWORD* keyword);

// Client definition of a catalogue column (type OID and format_type text).
int db_column_def_from_pg_type(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t type_oid,
                               const VYRWCHAR* type_text, int32_t nullable, DB_COLUMN_DEF* out,
                               int32_t* byte_size);

// Geometry type name of a spatial kind (7 ST_Geometry, 8 PostGIS) and shape flags;
// empty for any other kind. has_z and has_m may be null.
std::u16string db_geometry_type_name(int32_t kind, int32_t shape_flags, bool* has_z, bool* has_m);

// Type text of a metadata column (leading blank; empty for a PostGIS column, whose type
// comes from its registration) and its geometry type name.
int db_metadata_column_type_text(DB_INSTANCE* inst, const DB_COLUMN_METADATA* column, const char* caller,
                                 std::u16string* type_text, std::u16string* geometry_type);

#define PG_SHAPE_POINTS 0x2
#define PG_SHAPE_LINES 0x4
#define PG_SHAPE_SIMPLE_LINES 0x8
#define PG_SHAPE_AREAS 0x10
#define PG_SHAPE_MULTIPART 0x40000
#define PG_SHAPE_HAS_Z 0x10000
#define PG_SHAPE_HAS_M 0x80000

}  // namespace vyr::pg
