// Pieces shared by the stream's updates and deletes: target names checked and quoted,
// caller filter texts checked, and client values bound by their column types.
#pragma once

#include <cstdint>
#include <string>

#include "statement/pg_cursor.h"
#include "versioning/pg_delta_sql.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_STREAM;
struct DB_STATE_SELECT;

namespace vyr::pg {

// A table name as written (table, owner.table or database.owner.table) as quoted SQL;
// the database part must be the current database. -322 for a part that is not a name.
int db_stream_edit_target(DB_INSTANCE* inst, const VYRWCHAR* table, std::string* out);
// The registered table as quoted owner.table.
int db_stream_edit_reg_target(const DB_REGINFO* r, std::string* out);
// True for a registration that keeps its history in the table itself.
bool db_reg_archives_in_place(const DB_REGINFO& r);
// For a table archived in place (`r`, or found by `table` when `r` is null) *target
// becomes its edit view, whose trigger keeps the history; otherwise it is left alone.
int db_stream_edit_archive_target(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* table, std::string* target);
// One column name (the last part of a qualified one) quoted.
int db_stream_edit_column(const VYRWCHAR* column, std::string* out);
// A caller's WHERE text after a leading WHERE keyword, checked as one condition: "" when
// none, -42 when it could end or hide the statement.
int db_stream_edit_where(const VYRWCHAR* where, std::string* out);
// The parameter type that carries a client column type (-114 for types bound elsewhere).
int db_stream_edit_param_def(const DB_COLUMN_DEF& def, PgParamDef* out);
// Binds one client value; indicators other than 2 send NULL.
int db_bind_client_value(DBCursor& cur, int pos, const DB_COLUMN_DEF& def, int16_t indicator, void* value);
// The same two for a column of the stream's statement: the raster column of a stream
// whose raster values live in the row (ST_Raster) carries the value made of the raster
// value record instead of its raster id (-1009 for a record without bands).
int db_stream_value_param_def(const DB_STREAM* stream, const DB_COLUMN_DEF& def, PgParamDef* out);
int db_bind_stream_value(DB_STREAM* stream, DBCursor& cur, int pos, const DB_COLUMN_DEF& def, int16_t indicator,
                         void* value);

// Makes the target's layer the stream's shape layer: loaded for a registration with a
// layer, else the stream's own layer when it is the target's (`target` as quoted
// owner.table). Without one the stream takes no shapes.
int db_stream_edit_layer(DB_STREAM* stream, const DB_REGINFO* r, const VYRWCHAR* table, const std::string& target,
                         int16_t count, const VYRWCHAR* const* columns);
// The text a shape value is written through, "%d" standing for its marker number; -196
// without a layer whose storage takes shapes.
int db_stream_edit_shape_marker(DB_STREAM* stream, std::string* out);
std::string db_stream_edit_shape_sql(const std::string& marker, int number);
// Binds a shape value at *pos (advanced past it) after checking it against the layer.
int db_bind_shape_value(DB_STREAM* stream, DBCursor& cur, int* pos, int16_t indicator, void* value);

// "SELECT <select_list> FROM ..." over the rows the stream's update set-up changes: those
// of its WHERE text, or its one row by row id (*row_value for a set-up that takes the row
// id from each row's values: -65 without it). -113 without such a set-up.
int db_stream_update_selection(DB_STREAM* stream, const std::string& select_list, const int64_t* row_value,
                               DeltaSql* sql);
// The same for a versioned update set-up, read through the version's view of the state
// select's state (alias "v").
int db_stream_state_update_selection(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss,
                                     const std::string& select_list, const int64_t* row_value, DeltaSql* sql);

}  // namespace vyr::pg
