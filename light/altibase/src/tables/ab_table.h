// The Altibase build's table catalogue, geometry column properties and table DDL.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ab_instance.h"
#include "vyr/backend/tables.h"
#include "vyr/shape/coordref.h"

namespace vyr::altibase {

// ---- geometry columns ------------------------------------------------------------------
// The shape-type flags a column's comment records (0: no comment, or an empty one);
// -199 for a comment that names no geometry kind.
int S_get_geometry_type_comment(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t* flags);
// The SRID the geometry-columns catalogue registers for a column: 0 when it is not
// listed, -999 (and 0) when the catalogue table does not exist.
int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid);
// Shape-type flags of a column: its comment, else the highest kind in the data (1 when
// it holds none).
int db_table_get_spatial_col_eflags(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* flags);
// The shape-type value (1, 2, 8, 257, 258, 264; 0 none) of shape-type flags.
int32_t db_eflags_to_shape_type(int32_t flags);

// ---- catalogue -------------------------------------------------------------------------
// The columns of "SELECT * FROM table", described without executing.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns);
// The columns of the record's owner.table into its column array, shape columns with
// their flags.
int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* metadata);
// Column defaults (unquoted), single-column unique indexes and the autoincrement columns
// (told by their marker comment) into the record's columns.
int S_table_describe_extended_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* metadata);
int S_table_check_unique_constraints(DB_INSTANCE* inst, DB_TABLE_METADATA* metadata);
int S_table_describe_autoincrement_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* metadata);
// A default that begins with a single quote becomes the text inside the quotes, a
// doubled quote standing for one; others are left as they are.
void S_unquote_default_value(VYRWCHAR* text);
// A column that can be made autoincrementing: integer or 64-bit integer, no decimals,
// NOT NULL and no default.
bool db_qualifies_as_autoincrement(const DB_COLUMN_METADATA& column);
// Frees a list of DB_table_describe_indexes.
void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* indexes);
// The one single-column index on a column among the table's indexes: -64 none, -558
// several.
int S_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* index);

// ---- table DDL -------------------------------------------------------------------------
// The type clause of a described column (" GEOMETRY" for points only); -53 for a type
// that has none, -56 for a negative size.
int S_make_dbms_column_type(const DB_COLUMN_METADATA& column, std::u16string* out);
// The geometry-columns rows of the record's shape columns removed (none there is no
// failure).
int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const DB_TABLE_METADATA& metadata);
// Registers shape column `column` of the record with the SRID of `ref` (registered anew
// when the catalogue has none) and records its kind as the column's comment; a column
// whose reference has no SRID stays unregistered (0).
int S_table_insert_geocol_metadata(DB_INSTANCE* inst, const DB_TABLE_METADATA& metadata, int32_t column,
                                   KxCoordRef* ref);
// The same with the SRID known.
int S_table_register_geocol(DB_INSTANCE* inst, const DB_TABLE_METADATA& metadata, int32_t column, int32_t srid);

}  // namespace vyr::altibase
