// Stream edits: inserts, updates and deletes of table rows through an open stream.
#pragma once

#include <cstdint>

#include <vyr/backend/stream_query.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/shape/shape.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

struct QO_LAYER;
typedef struct SB_ROW SB_ROW;

// Client releases that change what an edit request carries.
#define EDIT_RELEASE_PARAMETERS 89000   // update and delete executes carry parameters
#define EDIT_RELEASE_WIDE_TEXT 89103    // character long values come as wide text

// Edit kinds of a prepared stream.
enum SvrEditKind : int32_t { EDIT_NONE = 0, EDIT_INSERT = 1, EDIT_UPDATE_ROW = 2, EDIT_UPDATE_WHERE = 4, EDIT_DELETE = 8 };

// The prepared edit of a stream: its columns, the values of the row being applied and
// the marks that decide what a later request does.
struct SVR_EDIT {
  int32_t kind;
  int32_t edit_init_done;           // the set-up request succeeded
  int32_t noreg;               // the table is not registered (registration id -1)
  int32_t first_execute_done;
  int16_t column_count;
  DB_COLUMN_DEF* defs;         // from the back-end (free)
  QO_LAYER** layers;           // per column, the layer of a shape column (free; layers not owned)
  int32_t* eflags;             // per column, the layer flags of a shape column
  int16_t* indicators;
  void** exec;                 // the values handed to the back-end
  COMPRESSED_FEATURE* shapes;  // per column, the shape of the current row
  DB_BLOB_VALUE* large;        // per column, the long value of the current row
  int32_t* sb_lengths;
  void** sb_values;            // filled by the stream buffer
  VYRWCHAR* table;             // the edited table (malloc)
  VYRWCHAR* where;             // the prepared where clause of an update or delete (malloc)
  int64_t row_id;              // the row of request 64
  int64_t state_id, lineage_name;  // the state a prepared delete works in (0: none)
  void** row_values;           // a row read out of band (MUB_allocate_row_pointers)
  int16_t param_count;         // parameters of a prepared update or delete, read once
  DB_INPUT_DESC* params;
  DB_PARAM_VALUE* param_values;
};

// ---- rows (edit_rows.cpp) ----
SVR_EDIT* edit_of(SVR_STREAM* s);
// Frees the parameters of a prepared update or delete; the next execute reads new ones.
// The back-end stream still points at them until its next set-up or close.
void edit_params_free(SVR_EDIT* e);
// Frees the stream's edit record; the stream forgets it.
void edit_release(SVR_STREAM* s);
// Column definitions of the named columns, the row block and the stream buffer; with
// `append_rowid` the last column is the row-id column, typed by INT64TYPES.
int32_t stream_columns_setup(SVR_STREAM* s, const VYRWCHAR* table, int16_t count,
                             const VYRWCHAR* const* names, bool registered, bool append_rowid);
// The row block for columns the stream was given (a plug-in's): the definitions are copied.
int32_t edit_row_block_setup(SVR_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs);
int32_t stream_noreg_columns_setup(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names);
// Writes the column definitions, the raster column id (when positive) and each shape
// column's flags and coordinate reference.
int32_t edit_columns_reply(SVR_STREAM* s, int32_t raster_id);
// One row out of band into `exec`, then its long values; shapes are normalised and texts
// widened. The row's bytes are consumed whatever fails.
int32_t read_row_out_of_band(SVR_STREAM* s);
// Uncompresses, verifies when asked and completes a shape received from the client.
int32_t normalize_shape_value(COMPRESSED_FEATURE* shape);
// Long values of the current row, columns `first` on, from the channel (a size, then
// the pieces); larger than BLOBMEM through a temporary file that is always removed.
// With `discard` the values are read and dropped.
int32_t receive_large_values(SVR_STREAM* s, int32_t first, bool discard);
// Character long values into wide text.
int32_t widen_text_value(SVR_STREAM* s, DB_BLOB_VALUE* v);
void free_large_values(SVR_STREAM* s);
// The next row of the received buffer into `exec`: 0, -4 when none is left, else the
// first failing column's code (the row's long values are consumed either way).
int32_t buffer_row_take(SVR_STREAM* s, SB_ROW* row);
// Reads the rest of the buffer and its long values that follow on the channel.
void drain_buffer_rows(SVR_STREAM* s, SB_ROW* row);
// -999 of a called operation is answered as -12.
inline int32_t mem_code(int32_t rc) { return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc; }
// A client's where clause: ';' and comment openers outside quoted literals are refused;
// a leading WHERE keyword is dropped and the rest parenthesised (malloc).
int32_t client_where_wrap(const VYRWCHAR* where, VYRWCHAR** out);
// An envelope that can be locked: a layer and maximum not below minimum.
bool envelope_lockable(int32_t layer_id, const int64_t env[4]);

// ---- workers (edit_workers.cpp) ----
// With `rowid_appended` the last name is the registration's row-id column.
int32_t stream_insert_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names,
                           bool rowid_appended);
int32_t stream_insert_noreg_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names);
int32_t stream_insert_row(SVR_STREAM* s);
int32_t insert_one_row(SVR_STREAM* s);
int32_t stream_insert_buffer(SVR_STREAM* s, int32_t final);
int32_t stream_set_buffering(SVR_STREAM* s, int32_t flag);
int32_t stream_flush(SVR_STREAM* s);
int32_t stream_update_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names,
                           const VYRWCHAR* where);
int32_t stream_set_row_init(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id, int16_t count,
                            VYRWCHAR** names);
int32_t stream_set_row_by_id_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names);
int32_t stream_set_noreg_row_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names);
int32_t stream_set_rows_by_ids_init(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t id_count,
                                    int16_t count, VYRWCHAR** names);
// Decides the not-registered mode of requests 65 and 121: 1 when the table is taken by
// its key column, 0 when the registered path applies, else a code.
// The key column goes to key_out (DB_REGINFO_NAME_LEN) when given.
int32_t noreg_dml_check(SVR_STREAM* s, const VYRWCHAR* table, VYRWCHAR* key_out);
// The read-only, history-table and registration refusals of the edit requests.
// A refused delete proceeds for the table's owner, as the registration records it, or
// the administrator.
int32_t delete_owner_rule(SVR_HANDLE* h, const VYRWCHAR* table);
int32_t stream_update_buffer(SVR_STREAM* s);
int32_t stream_update_row(SVR_STREAM* s);
// The parameter descriptions (first execute) and values of a prepared update or delete.
int32_t read_update_parameters(SVR_STREAM* s);
// Request 62 or 235 on a stream not prepared for it (`s` null: no such stream): reads and
// drops what the client sends with it, so that the refusal keeps the channel in step. The
// client sends the descriptions of a first execute and, for an update (`with_row`), a row
// in the columns the stream's last set-up described to it (none without one). -10 only
// when the channel fails.
int32_t execute_unprepared_drain(SVR_HANDLE* h, SVR_STREAM* s, bool with_row);
int32_t stream_execute_update(SVR_STREAM* s);
int32_t stream_execute_delete(SVR_STREAM* s);
int32_t stream_delete_row(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id);
int32_t stream_delete_by_ids(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count);
int32_t stream_delete_where(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where);
int32_t stream_delete_init(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where);
// A registered plain layer under LAYERAUTOLOCKING whose first shape column's layer
// allows automatic area locks.
bool autolock_applies(SVR_STREAM* s);

// The stream edit requests: inserts, updates and deletes (edit/edit_requests.cpp).
extern const SvrRequestEntry svr_edit_requests[];
extern const int32_t svr_edit_request_count;
