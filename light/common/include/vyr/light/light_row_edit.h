// Row editing of tables without registration as the one-row light builds do it: the
// per-column value slots of an insert or update row, a row's values copied into them
// (the shape through the build's conversion), and the prepared delete.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/light/light_instance.h"

namespace vyr::light {

// The geometry type codes of the light family (1 point, 3 line, 5 area, 7, 9, 11 their
// multipart kinds, 0 any or several) and shape-type flags.
void db_eflags_to_geometry_type(int32_t flags, int32_t* code);
void db_geometry_type_to_eflags(int32_t code, int32_t* flags);
// Column types a row of an edit may hold.
bool db_edit_type_ok(int32_t type);
// The per-column cells (value pointers, long lengths, row lengths), zeroed.
int db_edit_alloc_cells(DB_STREAM* stream, int32_t count);
// One zeroed block of value slots for the described columns, each cell pointing at its
// slot; -114 (logged as `who`) for a column type an edit cannot hold.
int db_edit_layout_values(DB_STREAM* stream, const char* who);
// owner.table of the stream's edited table.
std::u16string db_edit_table_name(const DB_STREAM* stream);
// The C type a date column is bound as (the described one, else a timestamp).
int16_t db_edit_date_c_type(const DB_STREAM* stream, int column);
// The length cell of column i, as the driver reads it.
SQLLEN* db_edit_cell(DB_STREAM* stream, int column);

// A row's shape made ready for binding: the length its cell gets (SQL_NULL_DATA for a
// shape sent as NULL), or a code that fails the row.
using ShapeCopyFn = int (*)(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int64_t* length);
// The row's values into the slots: strings checked against their column (never cut),
// dates converted, large objects left for the per-row binding, the shape uncompressed on
// the stream's layer and handed to copy_shape.
int db_edit_copy_row(DB_STREAM* stream, const int16_t* indicators, void* const* values, ShapeCopyFn copy_shape);

// DB_stream_init_set_noreg_row: the stream's key column (a name) becomes the row's last
// column, the table's owner and name are kept and `check` asks for the right to update
// (4) them; then the row's cells.
int db_edit_init_set_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns,
                         int (*check)(DB_STREAM* stream, int32_t needed));
// DB_stream_init_delete_table: the table (a name) and the condition (one expression)
// kept for the next execute, which prepares anew.
int db_edit_init_delete(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where);
// DB_stream_execute_delete_table: the prepared delete with the caller's parameters
// (bound through `bind`); -1002 when it touched no row.
int db_edit_execute_delete(DB_STREAM* stream, int (*bind)(DB_STREAM*, vyr::odbc::CliCursor*, int32_t));
// DB_stream_delete_by_ids: the rows of the stream's key column.
int db_edit_delete_by_ids(DB_STREAM* stream, const int64_t* row_ids, int32_t count);

}  // namespace vyr::light
