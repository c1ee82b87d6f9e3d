// Stream inserts: the INSERT of a registered or unregistered table, its parameter
// placeholders, and the row binder shared with updates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"

struct COMPRESSED_FEATURE;

namespace vyr::pg {

// What the INSERT text is made of.
struct PgInsertSqlParts {
  std::u16string target;                 // owner.table as the statement names it
  std::vector<std::u16string> columns;   // the caller's names (the last part is used)
  std::u16string spatial_column;         // the layer's, empty without a layer
  std::u16string shape_placeholder;      // text of the shape's marker, "%d" for its number
  bool append_geomattr = false;          // KWX_GEOMATTR_DATA follows the caller's columns
  bool archived = false;                 // kwx_from_date follows
  int64_t state_id = 0;                  // VYR_STATE_ID follows when above 0
  int32_t rows = 1;                      // rows of values, each with markers of its own
  int32_t shape_srid = 0;                // the srid the PostGIS marker writes
};

struct PgInsertSql {
  std::u16string text;
  std::u16string column_list;  // "(a, b, ...)": the columns every row fills, in marker order
  int32_t shape_index = -1, geomattr_index = -1;  // among the columns (geomattr: column count when appended)
  int32_t state_param = -1;
  int32_t params = 0;                             // of one row
};

// -66 for a column or target name that is not a plain identifier.
int S_build_insert_sql(const PgInsertSqlParts& parts, PgInsertSql* out);
// The shape's placeholder: PostGIS "schema.ST_setSRID(schema.ST_GeomFromEWKB($%d),srid) ",
// ST_Geometry " $%d". -196 without a layer or with another storage kind. `srid`, when
// given, gets the PostGIS srid written into the marker (0 for ST_Geometry).
int S_make_shape_placeholder(DB_STREAM* stream, std::u16string* out, int32_t* srid = nullptr);
// Bytes one gathered row of the type takes; -1 for a type that is never gathered, -114
// for an unknown type.
int32_t db_insert_column_bytes(int32_t type, int32_t size, bool annotated);
// Rows per gathered batch: the byte budget over the row size, at least 1, at most `limit`.
int32_t db_insert_batch_rows(int32_t row_bytes, int32_t budget, int32_t limit);
// The shape's kind is one the layer's shape-type flags allow (-29 otherwise), and the
// shape verifies (-27 otherwise).
int db_check_shape_for_layer(const COMPRESSED_FEATURE* shape, int32_t layer_flags);

// Sends what a stream's insert has gathered.
int S_flush_buffered_rows(DB_STREAM* stream);

}  // namespace vyr::pg
